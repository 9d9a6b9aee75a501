#include "LaunchAgentManager.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Support/FileNotices.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace vantrel::LaunchAgentManager {

namespace {

Logger launchAgentManagerLogger()
{
    return Logger::make(QStringLiteral("login.agent"));
}

// A string value of a desktop entry: \ and line breaks escaped.
QString escapeValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

} // namespace

QString entryPath(const QProcessEnvironment &environment, const QString &home)
{
    return QDir(XdgFolders::configHome(environment, home))
        .filePath(QStringLiteral("autostart/") + QString::fromUtf8(label) + QStringLiteral(".desktop"));
}

QString entryPath()
{
    return entryPath(QProcessEnvironment::systemEnvironment(), QDir::homePath());
}

bool status(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.read(64 * 1024);
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return text.contains("[Desktop Entry]");
}

bool status()
{
    return status(entryPath());
}

QString quoteExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    QString body;
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needsQuotes = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            body += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            body += QLatin1Char('%');
        body += c;
    }
    return needsQuotes ? QLatin1Char('"') + body + QLatin1Char('"') : body;
}

QByteArray render(const QString &program, const QStringList &searchPath)
{
    const QStringList exec { QStringLiteral("/usr/bin/env"),
        QStringLiteral("PATH=") + searchPath.join(QLatin1Char(':')), program };
    QStringList quoted;
    for (const QString &argument : exec)
        quoted << quoteExecArgument(argument);
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Vantrel\n");
    text += QStringLiteral("Exec=") + escapeValue(quoted.join(QLatin1Char(' '))) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + escapeValue(QDir::homePath()) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

std::optional<QString> set(bool enabled, const QString &program, const QStringList &searchPath, const QString &path)
{
    if (!enabled) {
        QFile::remove(path); // a missing entry is no error
        return std::nullopt;
    }
    PrivateFolder::ensure(QFileInfo(path).path(), {});
    // A desktop entry is read by the session, not only by this user's programs.
    if (const auto error = PrivateFiles::replaceFile(
            path, render(program, searchPath), PrivateFiles::existingModeOr(path, 0644), PrivateFiles::Links::follow)) {
        launchAgentManagerLogger().warning(
            QStringLiteral("login item write failed"), { { QStringLiteral("error"), *error } });
        FileNotices::tellNotSaved({ QStringLiteral("login item"), QStringLiteral("Start at login not saved"),
                                      QStringLiteral("Vantrel could not save its start at login"),
                                      QStringLiteral("Vantrel does not start when you log in.") },
            path, *error);
        return error;
    }
    FileNotices::savedAgain(QStringLiteral("login item"), path);
    return std::nullopt;
}

std::optional<QString> set(bool enabled, const QString &program)
{
    return set(enabled, program, CommandResolver::preferredPaths(ToolContext::current()), entryPath());
}

} // namespace vantrel::LaunchAgentManager
