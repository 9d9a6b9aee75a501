#include "Vantrel/StatusItem/Widgets/HighlightedMenuItemHostView.h"

#include "Vantrel/StatusItem/Widgets/HighlightableRow.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

HighlightedMenuItemHostView::HighlightedMenuItemHostView(HighlightableRow *row, double width, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
    , m_targetWidth(std::max(1, int(std::round(width))))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_row->setParent(this);
    m_row->setMenuItemHighlighted(false);
    resize(m_targetWidth, 1); // a widget not yet shown starts 640 wide
    resizeToRow();
}

void HighlightedMenuItemHostView::replaceRow(HighlightableRow *row, double width)
{
    m_targetWidth = std::max(1, int(std::round(width)));
    if (row != m_row) {
        delete m_row;
        m_row = row;
        m_row->setParent(this);
        m_row->show();
    }
    m_row->setMenuItemHighlighted(m_hovered);
    resizeToRow();
}

void HighlightedMenuItemHostView::resizeToRow()
{
    // The row takes at least its width; a menu that is wider (its widest item decides on
    // Linux) stretches it, so that highlight and separators line up.
    const int w = std::max(m_targetWidth, width());
    const int h = m_row->hasHeightForWidth() ? m_row->heightForWidth(w) : m_row->sizeHint().height();
    m_row->setGeometry(0, 0, w, h);
    setMinimumWidth(m_targetWidth);
    setFixedHeight(h);
    if (width() < m_targetWidth)
        resize(m_targetWidth, h);
    updateGeometry();
    update();
}

QSize HighlightedMenuItemHostView::sizeHint() const
{
    return QSize(m_targetWidth, height());
}

void HighlightedMenuItemHostView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int h = m_row->hasHeightForWidth() ? m_row->heightForWidth(width()) : m_row->sizeHint().height();
    m_row->setGeometry(0, 0, width(), h);
    if (h != height())
        setFixedHeight(h);
}

void HighlightedMenuItemHostView::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_row->setMenuItemHighlighted(hovered);
    resizeToRow(); // a row may grow when highlighted
}

void HighlightedMenuItemHostView::setMenuCurrent(bool current)
{
    setHovered(current && m_highlights && isEnabled());
}

void HighlightedMenuItemHostView::setSubmenu(QMenu *submenu)
{
    m_submenu = submenu;
    if (submenu)
        connect(submenu, &QMenu::aboutToHide, this, [this] {
            if (!underMouse())
                setHovered(false);
        });
}

void HighlightedMenuItemHostView::enterEvent(QEnterEvent *event)
{
    Q_EMIT hoverEntered();
    if (m_highlights && isEnabled())
        setHovered(true);
    QWidget::enterEvent(event);
}

void HighlightedMenuItemHostView::leaveEvent(QEvent *event)
{
    // Into its open submenu, the row stays highlighted like a native item's.
    if (!m_submenu || !m_submenu->isVisible())
        setHovered(false);
    QWidget::leaveEvent(event);
}

void HighlightedMenuItemHostView::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Highlight));
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 4, 4);
}

void HighlightedMenuItemHostView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = rect().contains(event->position().toPoint());
    QWidget::mousePressEvent(event); // the menu tracks the press too
}

void HighlightedMenuItemHostView::mouseReleaseEvent(QMouseEvent *event)
{
    // The menu opens under the pointer, so the release of the click that opened it often
    // lands on a row; only a press on this row makes its release a click.
    const bool pressedHere = std::exchange(m_pressed, false);
    QWidget::mouseReleaseEvent(event);
    if (pressedHere && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void HighlightedMenuItemHostView::hideEvent(QHideEvent *event)
{
    m_pressed = false; // a press whose release went elsewhere does not outlive the menu
    setHovered(false); // nor a highlight: the menu opens again with none
    QWidget::hideEvent(event);
}

} // namespace vantrel
