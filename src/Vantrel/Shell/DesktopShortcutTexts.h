#pragma once
// What the settings say about the app's global keys on a Wayland session, where the desktop
// binds them: the keys it gave, or, where it has no shortcut service, the commands to bind in
// its keyboard settings (and that push-to-talk by command is press to start, press to stop).
// Under X the app grabs its keys itself; where another program (usually the window manager)
// holds one, the settings say so and offer the same commands.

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

// Under X, when the server refused Alt+Space: the commands of the chat panel and the main
// window, run by `program`.
Note appShortcutsRefused(const QString &program);
// Under X, when the server refused a push-to-talk chord: which of Ctrl+J and Super+J the app
// holds, and, where it holds neither, the command to bind instead.
Note pushToTalkRefused(bool controlJ, bool superJ, const QString &program);

} // namespace DesktopShortcutTexts
} // namespace vantrel
