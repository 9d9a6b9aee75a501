#pragma once
// What the settings say about the app's global keys on a Wayland session, where the desktop
// binds them: the keys it gave, or, where it has no shortcut service, the commands to bind in
// its keyboard settings (and that push-to-talk by command is press to start, press to stop).

#include <QList>
#include <QString>

namespace vantrel {

class DesktopShortcuts;

namespace DesktopShortcutTexts {

struct Command
{
    QString label; // what the command does
    QString command; // what to bind, exactly
};

struct Note
{
    QString text;
    QList<Command> commands; // shown to copy, where the desktop has no shortcut service
};

// The push-to-talk switch's explanation. Without `shortcuts` (X11), the keys the app grabs.
Note pushToTalk(const DesktopShortcuts *shortcuts);
// The chat panel's and the main window's shortcuts (Wayland only).
Note appShortcuts(const DesktopShortcuts &shortcuts);

} // namespace DesktopShortcutTexts
} // namespace vantrel
