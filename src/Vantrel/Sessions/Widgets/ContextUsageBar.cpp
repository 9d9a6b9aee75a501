#include "Vantrel/Sessions/Widgets/ContextUsageBar.h"

#include "Vantrel/Sessions/ContextUsage.h"
#include "Vantrel/Sessions/Widgets/SystemTints.h"
#include "Vantrel/Support/ReadableColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantrel {

ContextUsageBar::ContextUsageBar(
    qint64 usedTokens, qint64 contextTokens, std::optional<int> width, int height, QWidget *parent)
    : QWidget(parent)
    , m_used(usedTokens)
    , m_context(contextTokens)
    , m_height(std::max(1, height))
{
    setFixedHeight(m_height);
    if (width && *width > 0)
        setFixedWidth(*width);
    else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(1); // never narrower than its one-point fill
    }
    setAccessibleName(ContextUsage::accessibilityLabel());
    setAccessibleDescription(ContextUsage::accessibilityValue(m_used, m_context));
}

QColor ContextUsageBar::tint(qint64 used, qint64 context, const QPalette &palette)
{
    using T = ContextUsage::Tint;
    using N = SystemTints::Name;
    switch (ContextUsage::tint(used, context)) {
    case T::secondary:
        return SystemTints::secondary(palette);
    case T::red:
        return SystemTints::color(N::red, palette);
    case T::orange:
        return SystemTints::color(N::orange, palette);
    case T::yellow:
        return SystemTints::color(N::yellow, palette);
    case T::okGreen:
        return SystemTints::color(N::okGreen, palette);
    }
    return SystemTints::secondary(palette);
}

QColor ContextUsageBar::trackFill(const QPalette &palette)
{
    return ReadableColors::isDark(palette) ? QColor(255, 255, 255, 36) : QColor(0, 0, 0, 31);
}

QColor ContextUsageBar::trackStroke(const QPalette &palette)
{
    return ReadableColors::isDark(palette) ? QColor(255, 255, 255, 56) : QColor(0, 0, 0, 51);
}

double ContextUsageBar::fillWidth(double barWidth, qint64 used, qint64 context)
{
    return std::max(std::floor(barWidth * ContextUsage::fraction(used, context)), 1.0);
}

void ContextUsageBar::paint(
    QPainter &p, const QRectF &rect, qint64 used, qint64 context, const QPalette &palette, const QColor &surface)
{
    // Where the fill ends is the quantity: it reads against the track as a graphic (3:1), which
    // the light tints (yellow, green) on a light track fall short of.
    const QColor track = trackFill(palette);
    const QColor wanted = tint(used, context, palette);
    using ReadableColors::over;
    const QColor fillColor = surface.isValid()
        ? ReadableColors::onBackground(wanted, over(track, surface), ReadableColors::largeTextRatio)
        : ReadableColors::onBackgrounds(wanted,
            { over(track, palette.color(QPalette::Window)), over(track, palette.color(QPalette::Base)) },
            ReadableColors::largeTextRatio);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double r = rect.height() / 2.0;
    // The track, with its hairline border drawn inside the edge.
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(rect, r, r);
    const double stroke = 0.75;
    p.setPen(QPen(trackStroke(palette), stroke));
    p.setBrush(Qt::NoBrush);
    const QRectF inner = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.drawRoundedRect(inner, std::max(0.0, r - stroke / 2), std::max(0.0, r - stroke / 2));
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor);
    const QRectF fill(
        rect.x(), rect.y(), std::min(rect.width(), fillWidth(rect.width(), used, context)), rect.height());
    p.drawRoundedRect(fill, std::min(r, fill.width() / 2), r);
    p.restore();
}

QSize ContextUsageBar::sizeHint() const
{
    return QSize(100, m_height);
}

void ContextUsageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_used, m_context, palette());
}

} // namespace vantrel
