#pragma once
// The custom rows of the status menu: header cards, session, usage and node rows, message
// rows, previews, the cost chart and the context card. Every row is laid out at a fixed
// width; texts from outside are shown as plain text.

#include "Vantrel/Sessions/Widgets/ContextUsageBar.h"
#include "Vantrel/StatusItem/MenuRow.h"

#include <QColor>
#include <QWidget>

class QFont;
class QLabel;
class QVBoxLayout;

namespace vantrel {

// A row that switches its colours while the pointer is over its menu item.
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

// A small title and subtitle on one line, an optional one-line status, optional content.
class MenuHeaderCard : public HighlightableRow
{
    Q_OBJECT
public:
    MenuHeaderCard(const QString &title, const QString &subtitle, const std::optional<QString> &statusText,
        int paddingBottom, QWidget *content = nullptr, QWidget *parent = nullptr);
};

// Hosts one row at a fixed width and draws the selection highlight while hovered.
class HighlightedMenuItemHostView : public QWidget
{
    Q_OBJECT
public:
    HighlightedMenuItemHostView(HighlightableRow *row, double width, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    HighlightableRow *row() const { return m_row; }
    void replaceRow(HighlightableRow *row, double width);
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // Rows that only show information (headers, messages) do not light up.
    void setHighlightsOnHover(bool highlights) { m_highlights = highlights; }

Q_SIGNALS:
    // A release on the row after a press on it, like a native menu item's click. The release
    // of the click that opened the menu (its press was elsewhere) is no click.
    void clicked();
    void hoverEntered();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void resizeToRow();
    HighlightableRow *m_row;
    int m_targetWidth;
    bool m_hovered = false;
    bool m_highlights = true;
    bool m_pressed = false;
};

namespace MenuRowViews {
// The widget of a custom row; nullptr for rows that are plain actions.
HighlightableRow *make(const MenuRow &row);
// The status header's block: mode title and coloured status lines.
HighlightableRow *makeStatusHeader(const MenuRow &row);
QColor statusColor(MenuRow::StatusColor color, const QPalette &palette);
// A message text wrapped to the width, at most maxLines lines; the last line kept ends in an
// ellipsis when the text needed more (wrapped lines count, not only line breaks).
QStringList clampedLines(const QString &text, const QFont &font, int width, int maxLines);
} // namespace MenuRowViews

} // namespace vantrel
