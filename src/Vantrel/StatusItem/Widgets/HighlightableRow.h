#pragma once
// The base of every custom row of the status menu: a widget that switches its colours while the
// pointer is over its menu item. The rows derive from it in their own files; the factory that
// picks a row for a menu entry (MenuRowViews) sits above them all.

#include <QColor>
#include <QWidget>

namespace vantrel {

class HighlightableRow : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setMenuItemHighlighted(bool highlighted);
    bool menuItemHighlighted() const { return m_highlighted; }

protected:
    QColor primaryColor() const;
    QColor secondaryColor() const;
    void applyColors();

private:
    bool m_highlighted = false;
};

} // namespace vantrel
