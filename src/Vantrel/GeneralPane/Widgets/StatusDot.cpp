#include "Vantrel/GeneralPane/Widgets/StatusDot.h"

#include <QPainter>

namespace vantrel {

StatusDot::StatusDot(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
}

void StatusDot::setTone(GeneralSettingsTexts::DotTone tone)
{
    if (m_tone == tone)
        return;
    m_tone = tone;
    update();
}

QColor StatusDot::color(GeneralSettingsTexts::DotTone tone, const QPalette &palette)
{
    using GeneralSettingsTexts::DotTone;
    switch (tone) {
    case DotTone::green:
        return QColor(52, 199, 89);
    case DotTone::red:
        return QColor(255, 59, 48);
    case DotTone::orange:
        return QColor(255, 149, 0);
    case DotTone::secondary:
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(m_tone, palette()));
    painter.drawEllipse(QRectF(0.5, 0.5, m_diameter - 1.0, m_diameter - 1.0));
}

} // namespace vantrel
