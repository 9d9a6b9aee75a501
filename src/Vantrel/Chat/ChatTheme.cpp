#include "Vantrel/Chat/ChatTheme.h"

#include "Vantrel/Support/ReadableColors.h"

namespace vantrel::ChatTheme {

QColor white(double level, double alpha)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

QColor assistantBubble(bool dark)
{
    return dark ? white(0.14, 1.0) : white(0.94, 0.92);
}

QColor onboardingAssistantBubble(bool dark)
{
    return dark ? white(0.16, 1.0) : white(0.97, 0.98);
}

QColor background()
{
    return QColor(9, 9, 11);
}

QColor defaultUserColor()
{
    return QColor(88, 166, 222);
}

QColor typingIndicatorFill()
{
    return QColor::fromRgbF(0.14f, 0.14f, 0.16f);
}

QColor darkened(const QColor &color, double amount)
{
    QColor c = color.toRgb();
    const auto mix = [amount](float v) { return float(v * (1.0 - amount)); };
    return QColor::fromRgbF(mix(c.redF()), mix(c.greenF()), mix(c.blueF()), c.alphaF());
}

} // namespace vantrel::ChatTheme
