#include "Vantrel/Support/ReadableColors.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace vantrel::ReadableColors {

namespace {

double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    const QColor a = from.toRgb(), b = to.toRgb();
    const auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()));
}

// `start` moved towards `target` by the least step (of 1/64) at which `reads` holds; `target`
// itself when none does.
// Drawn text is antialiased and its strongest pixels fall a little short of the colour asked: a
// colour is taken a little past the ratio, so that what is drawn reaches it.
constexpr double margin = 0.25;

template<typename Reads> QColor leastMove(const QColor &start, const QColor &target, Reads reads)
{
    if (reads(start))
        return start;
    for (int step = 1; step <= 64; ++step) {
        const QColor candidate = mix(start, target, step / 64.0);
        if (reads(candidate))
            return candidate;
    }
    return target;
}

QColor farthestExtreme(const QColor &background)
{
    const QColor black(0, 0, 0), white(255, 255, 255);
    return contrast(black, background) >= contrast(white, background) ? black : white;
}

} // namespace

double contrast(const QColor &a, const QColor &b)
{
    double x = luminance(a), y = luminance(b);
    if (x < y)
        std::swap(x, y);
    return (x + 0.05) / (y + 0.05);
}

bool isDark(const QPalette &palette)
{
    return luminance(palette.color(QPalette::WindowText)) > luminance(palette.color(QPalette::Window));
}

QColor over(const QColor &ink, const QColor &background)
{
    const QColor opaque = background.toRgb();
    const QColor c = ink.toRgb();
    const double a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a + opaque.redF() * (1 - a)),
        float(c.greenF() * a + opaque.greenF() * (1 - a)), float(c.blueF() * a + opaque.blueF() * (1 - a)));
}

QColor onBackground(const QColor &ink, const QColor &background, double ratio)
{
    const QColor drawn = over(ink, background);
    return leastMove(
        drawn, farthestExtreme(background), [&](const QColor &c) { return contrast(c, background) >= ratio + margin; });
}

QColor onBackgrounds(const QColor &ink, std::initializer_list<QColor> backgrounds, double ratio)
{
    if (backgrounds.size() == 0)
        return ink;
    // The surfaces of one palette are all light or all dark; where they are not, the one the ink
    // reads least on decides the direction.
    const QColor *worst = backgrounds.begin();
    for (const QColor &background : backgrounds) {
        if (contrast(over(ink, background), background) < contrast(over(ink, *worst), *worst))
            worst = &background;
    }
    return leastMove(over(ink, *worst), farthestExtreme(*worst), [&](const QColor &c) {
        return std::all_of(backgrounds.begin(), backgrounds.end(),
            [&](const QColor &background) { return contrast(c, background) >= ratio + margin; });
    });
}

QColor cardShade(const QPalette &palette)
{
    return over(QColor(128, 128, 128, 41), palette.color(QPalette::Window));
}

QColor onPalette(const QColor &ink, const QPalette &palette, double ratio)
{
    return onBackgrounds(
        ink, { palette.color(QPalette::Window), palette.color(QPalette::Base), cardShade(palette) }, ratio);
}

QColor faded(const QPalette &palette, double opacity, QPalette::ColorRole role, double ratio)
{
    QColor ink = palette.color(role);
    ink.setAlphaF(float(ink.alphaF() * opacity));
    return onPalette(ink, palette, ratio);
}

QColor fillUnder(const QColor &fill, const QColor &text, double ratio)
{
    // Away from the text: darker under light text, lighter under dark text.
    const QColor target = luminance(text) > 0.5 ? QColor(0, 0, 0) : QColor(255, 255, 255);
    const QColor opaque = fill.toRgb();
    return leastMove(opaque, target, [&](const QColor &c) { return contrast(text, c) >= ratio + margin; });
}

void makeReadable(QPalette &palette)
{
    // Disabled text stays dim on purpose; the active and inactive groups are what is read.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        const QColor window = palette.color(group, QPalette::Window);
        const QColor base = palette.color(group, QPalette::Base);
        const QColor alternate = palette.color(group, QPalette::AlternateBase);
        // Cards and grouped rows laid over the window shade it with a translucent grey.
        const QColor card = over(QColor(128, 128, 128, 41), window);
        // Alternate rows on the other side of the window's lightness (qt6ct's "airy" pairs a white
        // window with dark grey rows) can share no ink with it: text there takes its own.
        const bool alternateReads = (luminance(alternate) > 0.18) == (luminance(window) > 0.18);
        const auto readable = [&](QPalette::ColorRole role) {
            const QColor ink = palette.color(group, role);
            const QColor fixed = alternateReads ? onBackgrounds(ink, { window, base, alternate, card })
                                                : onBackgrounds(ink, { window, base, card });
            if (fixed != ink)
                palette.setColor(group, role, fixed);
        };
        readable(QPalette::PlaceholderText);
        readable(QPalette::Link);
        readable(QPalette::LinkVisited);
        const QColor highlight = palette.color(group, QPalette::Highlight);
        const QColor fill = fillUnder(highlight, palette.color(group, QPalette::HighlightedText));
        if (fill != highlight)
            palette.setColor(group, QPalette::Highlight, fill);
    }
}

} // namespace vantrel::ReadableColors
