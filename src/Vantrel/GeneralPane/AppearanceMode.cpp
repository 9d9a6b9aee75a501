#include "Vantrel/GeneralPane/AppearanceMode.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/ReadableColors.h"

#include <QGuiApplication>
#include <QPalette>

#include <optional>

namespace vantrel::AppearanceMode {

namespace {

// The desktop's palette, kept while an explicit choice covers it and handed back on "system".
std::optional<QPalette> &desktopPalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

} // namespace

const QStringList &values()
{
    static const QStringList list { QStringLiteral("dark"), QStringLiteral("light"), systemValue };
    return list;
}

QString title(const QString &value)
{
    if (value == QLatin1String("dark"))
        return QStringLiteral("Dark");
    if (value == QLatin1String("light"))
        return QStringLiteral("Light");
    if (value == systemValue)
        return QStringLiteral("System");
    return {};
}

QPalette palette(bool dark)
{
    // Dark is the look of the app's own dark windows, so a dialog opened over one of them
    // reads as part of it.
    if (dark)
        return VantrelTheme::palette();
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor &active, const QColor &disabled) {
        p.setColor(QPalette::Active, role, active);
        p.setColor(QPalette::Inactive, role, active);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    set(QPalette::Window, QColor(0xf4, 0xf4, 0xf6), QColor(0xf4, 0xf4, 0xf6));
    set(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f), QColor(0x9a, 0x9a, 0x9e));
    set(QPalette::Base, QColor(0xff, 0xff, 0xff), QColor(0xf4, 0xf4, 0xf6));
    set(QPalette::AlternateBase, QColor(0xf0, 0xf0, 0xf3), QColor(0xf0, 0xf0, 0xf3));
    set(QPalette::Text, QColor(0x1d, 0x1d, 0x1f), QColor(0x9a, 0x9a, 0x9e));
    set(QPalette::Button, QColor(0xfb, 0xfb, 0xfc), QColor(0xf0, 0xf0, 0xf2));
    set(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f), QColor(0x9a, 0x9a, 0x9e));
    set(QPalette::PlaceholderText, QColor(0x6e, 0x6e, 0x73), QColor(0xb0, 0xb0, 0xb4));
    set(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0xff));
    set(QPalette::ToolTipText, QColor(0x1d, 0x1d, 0x1f), QColor(0x1d, 0x1d, 0x1f));
    set(QPalette::Light, QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0xff));
    set(QPalette::Midlight, QColor(0xe8, 0xe8, 0xec), QColor(0xe8, 0xe8, 0xec));
    set(QPalette::Mid, QColor(0xc8, 0xc8, 0xcc), QColor(0xc8, 0xc8, 0xcc));
    set(QPalette::Dark, QColor(0xa0, 0xa0, 0xa5), QColor(0xa0, 0xa0, 0xa5));
    set(QPalette::Shadow, QColor(0x60, 0x60, 0x66), QColor(0x60, 0x60, 0x66));
    set(QPalette::BrightText, QColor(0xd0, 0x1c, 0x1c), QColor(0xd0, 0x1c, 0x1c));
    set(QPalette::Link, QColor(0x1f, 0x6f, 0xeb), QColor(0x80, 0x9c, 0xc8));
    set(QPalette::LinkVisited, QColor(0x5b, 0x3f, 0xc4), QColor(0x80, 0x9c, 0xc8));
    set(QPalette::Highlight, VantrelTheme::accent(), QColor(0xd8, 0xd8, 0xdc));
    set(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff), QColor(0x70, 0x70, 0x74));
    ReadableColors::makeReadable(p);
    return p;
}

void apply(const QString &value)
{
    const bool light = value == QLatin1String("light");
    if (light || value == QLatin1String("dark")) {
        // Taken when leaving "system", so a desktop theme changed meanwhile is the one restored.
        if (!desktopPalette())
            desktopPalette() = QGuiApplication::palette();
        QGuiApplication::setPalette(palette(!light));
    } else if (desktopPalette()) {
        QGuiApplication::setPalette(*desktopPalette());
        desktopPalette().reset();
    }
}

} // namespace vantrel::AppearanceMode
