#include "PermissionPalette.h"

#include "Vantrel/Support/ReadableColors.h"

#include <QLabel>

namespace vantrel::PermissionPalette {

namespace {

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(
        a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t, a.blueF() * (1 - t) + b.blueF() * t);
}

} // namespace

QColor green(const QPalette &palette)
{
    // Text as well as a fill: as readable as the desktop's surfaces let it be.
    return ReadableColors::onPalette(
        ReadableColors::isDark(palette) ? QColor(0x30, 0xd1, 0x58) : QColor(0x1f, 0x9d, 0x3f), palette);
}

QColor grey(const QPalette &palette)
{
    return ReadableColors::isDark(palette) ? QColor(0x98, 0x98, 0x9d) : QColor(0x8e, 0x8e, 0x93);
}

QColor yellow(const QPalette &palette)
{
    return ReadableColors::onPalette(
        ReadableColors::isDark(palette) ? QColor(0xff, 0xd6, 0x0a) : QColor(0x9a, 0x6b, 0x00), palette);
}

QColor secondary(const QPalette &palette)
{
    return ReadableColors::onPalette(
        mix(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.38), palette);
}

QColor tertiary(const QPalette &palette)
{
    return ReadableColors::onPalette(
        mix(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.55), palette);
}

QFont captionFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 8.5);
    return font;
}

QFont footnoteFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.9 : 9);
    return font;
}

void setForeground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void makeCaption(QLabel *label)
{
    label->setFont(captionFont(label->parentWidget() ? label->parentWidget()->font() : label->font()));
    setForeground(label, secondary(label->parentWidget() ? label->parentWidget()->palette() : label->palette()));
}

} // namespace vantrel::PermissionPalette
