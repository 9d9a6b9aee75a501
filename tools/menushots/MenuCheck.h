#pragma once
// The status menu's and the tray icon's part of the desktop check (vantrel-menushots --check):
// the menu keeps its width from one opening to the next, lies inside the screen's available
// area with every command reachable, and reads (text contrast from its pixels); the icon in
// each of its looks stands out from light and dark panels and the looks stay told apart.

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QImage;
class QMenu;

namespace vantrel {
struct CritterLabelInputs;
}

namespace vantrel::menushots {

// Every look of the status icon the menu shots draw.
struct IconLook
{
    const char *name;
    std::function<void(CritterLabelInputs &)> set;
};
const QList<IconLook> &iconLooks();
// A look as the tray gets it, drawn with the ink the app takes from the desktop's palette (for
// the panel when the panel's colour is known, as on a tray that embeds the icon).
QImage trayImage(const IconLook &look, const std::optional<QColor> &panel = std::nullopt);

class MenuCheck
{
public:
    // Opens the menu `openings` times through `open` (which pops it up and lets it fill) and
    // measures each opening.
    void checkMenu(QMenu &menu, const std::function<void()> &open, int openings);
    // Draws the icon's looks as the tray shows them and measures them against panel colours.
    void checkIcon();

    int findings() const { return int(m_lines.size()); }
    // The findings, then one line of figures.
    QString report() const;

private:
    QStringList m_lines;
    QList<int> m_widths;
    int m_texts = 0;
    int m_items = 0;
    double m_lowestIconRatio = 100;
    double m_lowestFill = 100;
    int m_iconLooks = 0;
};

} // namespace vantrel::menushots
