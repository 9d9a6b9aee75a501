#pragma once
// Opens an address with the desktop's handler for it (xdg-open from the system folders, else
// GLib's `gio open`) and says when that failed: at once when no opener can be started, later
// when the opener ends with an error (xdg-open exits non-zero when it finds no browser or no
// handler). An opener still running counts as a browser that opened; nothing waits for it.
// The address is never logged: a sign-in address carries its one-time state.

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace vantrel::DesktopUrlOpener {

// True when an opener started. `failedLater` runs on the main thread, while `context` lives,
// when the started opener could not run or ended unsuccessfully. `program` replaces xdg-open
// (tests); empty looks it up.
bool open(const QUrl &url, QObject *context, std::function<void()> failedLater, const QString &program = QString());

} // namespace vantrel::DesktopUrlOpener
