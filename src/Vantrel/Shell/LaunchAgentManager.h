#pragma once
// The app's own start at login: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/com.zelcor.vantrel.desktop) that the app writes itself.
// Installed means the entry exists and is not hidden. Removing the entry does not stop the
// running app; it is only not started at the next login. Failures are logged, not thrown; an
// entry that cannot be written is also told to the user, once per cause.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::LaunchAgentManager {

inline constexpr char label[] = "com.zelcor.vantrel";

QString entryPath(const QProcessEnvironment &environment, const QString &home);
QString entryPath();

bool status(const QString &path);
bool status();

// Writes (atomically) or removes the entry; `program` is the app's executable and
// `searchPath` the PATH it starts with. Returns the error text, absent on success.
std::optional<QString> set(bool enabled, const QString &program, const QStringList &searchPath, const QString &path);
std::optional<QString> set(bool enabled, const QString &program);

// The entry's text; every value escaped for the desktop-entry format and its Exec= rules.
QByteArray render(const QString &program, const QStringList &searchPath);
// One Exec= argument: quoted when needed, with ", `, $ and \ escaped and % doubled.
QString quoteExecArgument(const QString &argument);

} // namespace vantrel::LaunchAgentManager
