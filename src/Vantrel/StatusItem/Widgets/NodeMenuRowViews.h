#pragma once
// The status menu's node rows: the row of one node (icon or Android mark, name — semibold when
// connected — platform and chevron; address and status, versions on the second line), the
// label-and-value item of a node's submenu, and the drawn Android mark.

#include "Vantrel/Pairing/NodeInfo.h"
#include "Vantrel/StatusItem/Widgets/HighlightableRow.h"

class QLabel;

namespace vantrel {

// A rounded rectangle filling 92 % by 68 % of the widget, in its colour.
class AndroidMark : public QWidget
{
    Q_OBJECT
public:
    explicit AndroidMark(QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

class NodeMenuRowView : public HighlightableRow
{
    Q_OBJECT
public:
    NodeMenuRowView(const NodeInfo &entry, double width, QWidget *parent = nullptr);
    void setMenuItemHighlighted(bool highlighted) override;
    QSize sizeHint() const override;

    QLabel *nameLabel() const { return m_name; }
    QLabel *platformLabel() const { return m_platform; }
    QLabel *detailLabel() const { return m_detail; }
    QLabel *versionLabel() const { return m_versions; }
    AndroidMark *androidMark() const { return m_mark; }
    // The glyph of the icon, or empty when the Android mark stands in its place.
    QString iconSymbol() const { return m_symbol; }

private:
    void paintIcons();

    int m_width;
    QString m_symbol;
    QWidget *m_iconBox = nullptr;
    QLabel *m_icon = nullptr;
    AndroidMark *m_mark = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_platform = nullptr;
    QLabel *m_chevron = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_versions = nullptr;
};

class NodeMenuMultilineView : public HighlightableRow
{
    Q_OBJECT
public:
    NodeMenuMultilineView(const QString &label, const QString &value, double width, QWidget *parent = nullptr);
    void setMenuItemHighlighted(bool highlighted) override;
    QSize sizeHint() const override;

    QLabel *labelLabel() const { return m_label; }
    QLabel *valueLabel() const { return m_value; }

private:
    int m_width;
    QLabel *m_label;
    QLabel *m_value;
};

} // namespace vantrel
