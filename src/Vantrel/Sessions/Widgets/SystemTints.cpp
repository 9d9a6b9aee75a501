#include "Vantrel/Sessions/Widgets/SystemTints.h"

#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/ReadableColors.h"

namespace vantrel::SystemTints {

QColor color(Name name, const QPalette &palette)
{
    const bool dark = ReadableColors::isDark(palette);
    switch (name) {
    case Name::green:
        return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case Name::okGreen:
        // In light palettes the green is darkened (a quarter of black blended in) to stay
        // readable on white; in dark ones it is the plain green.
        return dark ? QColor(48, 209, 88) : QColor(40, 151, 68);
    case Name::yellow:
        return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
    case Name::orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case Name::red:
        return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case Name::purple:
        return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case Name::gray:
        return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    }
    return palette.color(QPalette::WindowText);
}

QColor text(Name name, const QPalette &palette)
{
    return ReadableColors::onPalette(color(name, palette), palette);
}

QColor secondary(const QPalette &palette)
{
    return ReadableColors::onPalette(withAlphaScaled(palette.color(QPalette::WindowText), 0.6), palette);
}

} // namespace vantrel::SystemTints
