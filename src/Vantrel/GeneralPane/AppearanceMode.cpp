#include "Vantrel/GeneralPane/AppearanceMode.h"

#include <QGuiApplication>
#include <QPalette>

#include <optional>

namespace vantrel::AppearanceMode {

namespace {

// The palette the application had before the first explicit choice.
std::optional<QPalette> &startPalette()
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
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor &active, const QColor &disabled) {
        p.setColor(QPalette::Active, role, active);
        p.setColor(QPalette::Inactive, role, active);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    if (dark) {
        set(QPalette::Window, QColor(0x24, 0x24, 0x27), QColor(0x24, 0x24, 0x27));
        set(QPalette::WindowText, QColor(0xec, 0xec, 0xee), QColor(0x7a, 0x7a, 0x80));
        set(QPalette::Base, QColor(0x1b, 0x1b, 0x1e), QColor(0x24, 0x24, 0x27));
        set(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x30), QColor(0x2c, 0x2c, 0x30));
        set(QPalette::Text, QColor(0xec, 0xec, 0xee), QColor(0x7a, 0x7a, 0x80));
        set(QPalette::Button, QColor(0x33, 0x33, 0x38), QColor(0x2a, 0x2a, 0x2e));
        set(QPalette::ButtonText, QColor(0xec, 0xec, 0xee), QColor(0x7a, 0x7a, 0x80));
        set(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90), QColor(0x5a, 0x5a, 0x60));
        set(QPalette::ToolTipBase, QColor(0x33, 0x33, 0x38), QColor(0x33, 0x33, 0x38));
        set(QPalette::ToolTipText, QColor(0xec, 0xec, 0xee), QColor(0xec, 0xec, 0xee));
        set(QPalette::Light, QColor(0x4a, 0x4a, 0x50), QColor(0x4a, 0x4a, 0x50));
        set(QPalette::Midlight, QColor(0x3c, 0x3c, 0x42), QColor(0x3c, 0x3c, 0x42));
        set(QPalette::Mid, QColor(0x2c, 0x2c, 0x30), QColor(0x2c, 0x2c, 0x30));
        set(QPalette::Dark, QColor(0x18, 0x18, 0x1a), QColor(0x18, 0x18, 0x1a));
        set(QPalette::Shadow, QColor(0x00, 0x00, 0x00), QColor(0x00, 0x00, 0x00));
        set(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b), QColor(0xff, 0x6b, 0x6b));
        set(QPalette::Link, QColor(0x6f, 0xa8, 0xff), QColor(0x5a, 0x7a, 0xa8));
    } else {
        set(QPalette::Window, QColor(0xf4, 0xf4, 0xf6), QColor(0xf4, 0xf4, 0xf6));
        set(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f), QColor(0x9a, 0x9a, 0x9e));
        set(QPalette::Base, QColor(0xff, 0xff, 0xff), QColor(0xf4, 0xf4, 0xf6));
        set(QPalette::AlternateBase, QColor(0xf0, 0xf0, 0xf3), QColor(0xf0, 0xf0, 0xf3));
        set(QPalette::Text, QColor(0x1d, 0x1d, 0x1f), QColor(0x9a, 0x9a, 0x9e));
        set(QPalette::Button, QColor(0xfb, 0xfb, 0xfc), QColor(0xf0, 0xf0, 0xf2));
        set(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f), QColor(0x9a, 0x9a, 0x9e));
        set(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93), QColor(0xb0, 0xb0, 0xb4));
        set(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0xff));
        set(QPalette::ToolTipText, QColor(0x1d, 0x1d, 0x1f), QColor(0x1d, 0x1d, 0x1f));
        set(QPalette::Light, QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0xff));
        set(QPalette::Midlight, QColor(0xe8, 0xe8, 0xec), QColor(0xe8, 0xe8, 0xec));
        set(QPalette::Mid, QColor(0xc8, 0xc8, 0xcc), QColor(0xc8, 0xc8, 0xcc));
        set(QPalette::Dark, QColor(0xa0, 0xa0, 0xa5), QColor(0xa0, 0xa0, 0xa5));
        set(QPalette::Shadow, QColor(0x60, 0x60, 0x66), QColor(0x60, 0x60, 0x66));
        set(QPalette::BrightText, QColor(0xd0, 0x1c, 0x1c), QColor(0xd0, 0x1c, 0x1c));
        set(QPalette::Link, QColor(0x1f, 0x6f, 0xeb), QColor(0x80, 0x9c, 0xc8));
    }
    const QColor accent(59, 130, 246);
    set(QPalette::Highlight, accent, dark ? QColor(0x3a, 0x3a, 0x40) : QColor(0xd8, 0xd8, 0xdc));
    set(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff),
        dark ? QColor(0x9a, 0x9a, 0x9e) : QColor(0x70, 0x70, 0x74));
    return p;
}

void apply(const QString &value)
{
    if (!startPalette())
        startPalette() = QGuiApplication::palette();
    if (value == QLatin1String("light"))
        QGuiApplication::setPalette(palette(false));
    else if (value == QLatin1String("dark"))
        QGuiApplication::setPalette(palette(true));
    else
        QGuiApplication::setPalette(*startPalette());
}

} // namespace vantrel::AppearanceMode
