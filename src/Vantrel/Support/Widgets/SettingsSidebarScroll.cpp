#include "Vantrel/Support/Widgets/SettingsSidebarScroll.h"

#include <QPainter>
#include <QPainterPath>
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
    return { 240, QScrollArea::sizeHint().height() };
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
