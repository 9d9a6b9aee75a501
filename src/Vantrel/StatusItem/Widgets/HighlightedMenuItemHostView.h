#pragma once
// Hosts one custom row in the status menu at a fixed width and draws the selection highlight
// while hovered; a release on it after a press on it is a click, as on a native menu item.

#include <QPointer>
#include <QWidget>

class QMenu;

namespace vantrel {

class HighlightableRow;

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
    bool highlightsOnHover() const { return m_highlights; }
    // The menu made this row its current item, or another one: the highlight follows, as a
    // native item's does. The pointer can reach another row without this one hearing that it
    // left (while a submenu is open the menus pass the pointer between them).
    void setMenuCurrent(bool current);
    // The row's submenu: while it shows, the row stays highlighted after the pointer left it
    // for the submenu.
    void setSubmenu(QMenu *submenu);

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
    QPointer<QMenu> m_submenu;
};

} // namespace vantrel
