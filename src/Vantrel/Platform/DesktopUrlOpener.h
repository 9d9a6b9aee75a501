#pragma once
// Opens an address with the desktop's handler for it (xdg-open from the system folders, else
// GLib's `gio open`, else the commands the user named in $BROWSER) and says when that failed:
// at once when no opener can be started, later when the opener ends with an error (xdg-open
// exits non-zero when it finds no browser or no handler). An opener still running counts as a
// browser that opened; nothing waits for it. The address is never logged: a sign-in address
// carries its one-time state.
//
// $BROWSER follows the freedesktop convention: a colon-separated list of commands, tried in turn
// until one starts and does not end with an error; "%s" in a command stands for the address
// (and "%%" for a "%"), else the address goes at the end. A command is split into words first
// (at blanks; double quotes keep a word with blanks together) and the address put into a word
// afterwards: no shell reads it.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

namespace vantrel::DesktopUrlOpener {

struct Command
{
    QString program;
    QStringList arguments;

    bool operator==(const Command &) const = default;
};

// The commands $BROWSER names for the address, in order; none for an empty or blank value.
QList<Command> browserCommands(const QString &browserVariable, const QString &address);

// Where the openers are looked for; tests replace it.
struct Lookup
{
    // The system's program of that name (SystemPrograms::find).
    std::function<std::optional<QString>(const QString &name)> findProgram;
    // $BROWSER.
    std::function<QString()> browserVariable;

    static Lookup system();
};

// The commands tried for the address, in order: xdg-open, else `gio open`, else $BROWSER's.
QList<Command> commandsFor(const QUrl &url, const Lookup &lookup = Lookup::system());

// True when an opener started. `failedLater` runs on the main thread, while `context` lives,
// when the last opener tried could not run or ended unsuccessfully.
bool open(
    const QUrl &url, QObject *context, std::function<void()> failedLater, const Lookup &lookup = Lookup::system());

// Runs these commands in turn as open() does (tests give their own).
bool run(QList<Command> commands, QObject *context, std::function<void()> failedLater);

} // namespace vantrel::DesktopUrlOpener
