#include "Vantrel/Support/Widgets/SettingsSidebarScroll.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantrel {

namespace {
constexpr int cornerRadius = 12;
} // namespace

SettingsSidebarScroll::SettingsSidebarScroll(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setMinimumWidth(220);
    setMaximumWidth(280);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(2);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

QSize SettingsSidebarScroll::sizeHint() const
{
    if (m_compact)
        return { minimumWidth(), QScrollArea::sizeHint().height() };
    return { preferredWidth, QScrollArea::sizeHint().height() };
}

void SettingsSidebarScroll::setCompact(bool compact, int rowWidth)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    if (compact) {
        // The rows, the column's padding and a scroll bar, should the column need one.
        const QMargins padding = m_layout->contentsMargins();
        const int width = rowWidth + padding.left() + padding.right() + verticalScrollBar()->sizeHint().width();
        setMinimumWidth(width);
        setMaximumWidth(width);
    } else {
        setMinimumWidth(220);
        setMaximumWidth(280);
    }
    updateGeometry();
}

void SettingsSidebarScroll::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(viewport()->rect()), cornerRadius, cornerRadius);
        painter.fillPath(card, palette().color(QPalette::Window));
    }
    QScrollArea::paintEvent(event);
}

} // namespace vantrel
