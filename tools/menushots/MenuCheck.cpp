#include "MenuCheck.h"

#include "DesktopFit.h"
#include "DesktopPlacement.h"
#include "TextContrast.h"
#include "Vantrel/StatusItem/CritterStatusLabel.h"

#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>

#include <QTextStream>
#include <cstdlib>

namespace vantrel::menushots {

namespace {

// Panels the icon meets: light ones (Xfce, Plasma, a bare tray host) and dark ones (GNOME's top
// bar, swaybar, dark Plasma and Xfce panels).
const struct
{
    const char *name;
    QColor color;
} panels[] = {
    { "white panel", QColor(0xff, 0xff, 0xff) },
    { "light grey panel", QColor(0xe0, 0xe0, 0xe0) },
    { "black bar", QColor(0x00, 0x00, 0x00) },
    { "swaybar", QColor(0x32, 0x32, 0x32) },
    { "dark panel", QColor(0x2b, 0x2b, 0x2e) },
};

// The icon's outline is what makes its shape out on a panel: the share of its edge pixels that
// have a pixel reaching 3:1 against the panel within two pixels. The shape is what shows on the
// panel: a rim the panel's own colour (the light rim on a light panel) is not part of it.
double readableEdge(const QImage &icon, const QColor &panel)
{
    QImage over(icon.size(), QImage::Format_RGB32);
    over.fill(panel);
    {
        // Pixel for pixel: the tray image is made at two pixels a point.
        QImage plain = icon;
        plain.setDevicePixelRatio(1);
        QPainter painter(&over);
        painter.drawImage(0, 0, plain);
    }
    const auto drawn = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < icon.width() && y < icon.height() && qAlpha(icon.pixel(x, y)) >= 128
            && test::contrastRatio(over.pixelColor(x, y), panel) >= 2.0;
    };
    int edge = 0, readable = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (!drawn(x, y) || (drawn(x - 1, y) && drawn(x + 1, y) && drawn(x, y - 1) && drawn(x, y + 1)))
                continue;
            ++edge;
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx)
                    found = drawn(x + dx, y + dy) && test::contrastRatio(over.pixelColor(x + dx, y + dy), panel) >= 3.0;
            readable += found ? 1 : 0;
        }
    }
    return edge == 0 ? 0 : double(readable) / edge;
}

// The icon's fill (its pixels of the ink's own colour) against the panel: the share that reaches
// 3:1. An outline alone does not make the critter out: a light fill on a light panel reads as a
// hollow shape.
double readableFill(const QImage &icon, const QColor &ink, const QColor &panel)
{
    int fill = 0, readable = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() < 200
                || std::abs(pixel.red() - ink.red()) + std::abs(pixel.green() - ink.green())
                        + std::abs(pixel.blue() - ink.blue())
                    > 60)
                continue;
            ++fill;
            readable += test::contrastRatio(pixel, panel) >= 3.0 ? 1 : 0;
        }
    }
    return fill == 0 ? 1 : double(readable) / fill;
}

QColor desktopText()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

} // namespace

const QList<IconLook> &iconLooks()
{
    static const QList<IconLook> looks = [] {
        const auto running
            = [](CritterLabelInputs &in) { in.gatewayStatus = GatewayProcessStatus::running(std::nullopt); };
        return QList<IconLook> {
            { "idle", running },
            { "main job",
                [=](CritterLabelInputs &in) {
                    running(in);
                    in.iconState = IconState::workingMain(ActivityKind::job());
                } },
            { "main bash",
                [=](CritterLabelInputs &in) {
                    running(in);
                    in.iconState = IconState::workingMain(ActivityKind::tool(ToolKind::bash));
                } },
            { "other read",
                [=](CritterLabelInputs &in) {
                    running(in);
                    in.iconState = IconState::workingOther(ActivityKind::tool(ToolKind::read));
                } },
            { "edit override",
                [=](CritterLabelInputs &in) {
                    running(in);
                    in.iconState = IconState::overridden(ActivityKind::tool(ToolKind::edit));
                } },
            { "unread",
                [=](CritterLabelInputs &in) {
                    running(in);
                    in.hasUnreadMessage = true;
                } },
            { "paused",
                [=](CritterLabelInputs &in) {
                    running(in);
                    in.isPaused = true;
                } },
            { "sleeping", [](CritterLabelInputs &in) { in.isSleeping = true; } },
            { "stopped", [](CritterLabelInputs &in) { in.gatewayStatus = GatewayProcessStatus::stopped(); } },
            { "failed",
                [](CritterLabelInputs &in) {
                    in.gatewayStatus = GatewayProcessStatus::failed(QStringLiteral("exit 1"));
                } },
        };
    }();
    return looks;
}

QImage trayImage(const IconLook &look, const std::optional<QColor> &panel)
{
    CritterStatusLabel label([] { return qint64(0); }, [] { return 0.5; });
    CritterLabelInputs in;
    in.animationsEnabled = false;
    look.set(in);
    label.setInputs(in);
    return label.render(CritterStatusLabel::ink(desktopText(), panel)).convertToFormat(QImage::Format_ARGB32);
}

void MenuCheck::checkMenu(QMenu &menu, const std::function<void()> &open, int openings)
{
    for (int i = 0; i < openings; ++i) {
        open();
        // A menu that closed again is not measured as if it showed.
        if (!menu.isVisible()) {
            m_lines << QStringLiteral("opening %1: the menu did not stay open").arg(i + 1);
            continue;
        }
        m_widths.append(menu.width());
        if (i > 0 && menu.width() != m_widths.constFirst())
            m_lines << QStringLiteral("menu width changed between openings: %1 px, then %2 px at opening %3")
                           .arg(m_widths.constFirst())
                           .arg(menu.width())
                           .arg(i + 1);
        for (const test::FitFinding &finding : test::unreachableItems(&menu))
            m_lines << QStringLiteral("opening %1: %2: %3").arg(i + 1).arg(finding.what, finding.problem);
        // In the screen's pixels too: a menu inside the free area in points may end a pixel
        // below it under a fractional scale.
        const QRect onServer = test::serverGeometry(&menu), workArea = test::serverWorkArea();
        if (onServer.isValid() && workArea.isValid() && !workArea.contains(onServer))
            m_lines << QStringLiteral(
                "opening %1: menu %2x%3 at %4,%5 (screen pixels) outside the free area %6x%7 at %8,%9")
                           .arg(i + 1)
                           .arg(onServer.width())
                           .arg(onServer.height())
                           .arg(onServer.x())
                           .arg(onServer.y())
                           .arg(workArea.width())
                           .arg(workArea.height())
                           .arg(workArea.x())
                           .arg(workArea.y());
        const QList<test::ContrastFinding> contrast = test::lowContrastText(&menu);
        m_texts += test::lastCheckedCount();
        for (const test::ContrastFinding &finding : contrast)
            m_lines << QStringLiteral("opening %1: contrast: %2").arg(i + 1).arg(test::describe({ finding }).trimmed());
        m_items = int(menu.actions().size());
        menu.hide();
    }
}

void MenuCheck::checkIcon()
{
    QList<QImage> images;
    for (const IconLook &look : iconLooks()) {
        // Where the tray host draws the icon itself, its panel is unknown: the desktop's ink.
        const QImage image = trayImage(look);
        ++m_iconLooks;
        for (const auto &panel : panels) {
            const double share = readableEdge(image, panel.color);
            if (share < 0.9)
                m_lines << QStringLiteral("icon \"%1\" on a %2 (%3): %4% of its outline reaches 3:1")
                               .arg(QString::fromLatin1(look.name), QString::fromLatin1(panel.name), panel.color.name(),
                                   QString::number(share * 100, 'f', 0));
            m_lowestIconRatio = std::min(m_lowestIconRatio, share);
            // On a tray that embeds it, the panel is known: the critter's fill stands out from it.
            const QImage onPanel = trayImage(look, panel.color);
            const double fill = readableFill(onPanel, CritterStatusLabel::ink(desktopText(), panel.color), panel.color);
            if (fill < 0.9)
                m_lines << QStringLiteral("icon \"%1\" on a %2 (%3): %4% of its fill reaches 3:1")
                               .arg(QString::fromLatin1(look.name), QString::fromLatin1(panel.name), panel.color.name(),
                                   QString::number(fill * 100, 'f', 0));
            m_lowestFill = std::min(m_lowestFill, fill);
        }
        for (int i = 0; i < images.size(); ++i) {
            if (images.at(i) == image)
                m_lines << QStringLiteral("icon \"%1\" looks the same as \"%2\"")
                               .arg(QString::fromLatin1(look.name), QString::fromLatin1(iconLooks().at(i).name));
        }
        images.append(image);
    }
}

QString MenuCheck::report() const
{
    QString out;
    QTextStream stream(&out);
    for (const QString &line : m_lines)
        stream << line << '\n';
    QStringList widths;
    for (int width : m_widths)
        widths << QString::number(width);
    stream << "figures: menu openings " << m_widths.size() << " (widths " << widths.join(QLatin1Char('/'))
           << " px), items " << m_items << ", texts " << m_texts << ", icon looks " << m_iconLooks
           << ", least readable icon outline " << QString::number(m_lowestIconRatio * 100, 'f', 0)
           << "%, least readable icon fill " << QString::number(m_lowestFill * 100, 'f', 0) << "%, findings "
           << m_lines.size() << '\n';
    return out;
}

} // namespace vantrel::menushots
