#pragma once
// Reads back the gateway's per-user service definition, the systemd user unit the
// command-line tool writes ("ai.vantrel.gateway.service"): what it runs, with which
// environment, and where its output goes. Only ExecStart=, Environment=,
// StandardOutput=/StandardError= (append: or file:) of [Service] are read. Never throws.
//
// The snapshot carries the gateway's token and password; it never logs them.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

struct LaunchAgentPlistSnapshot
{
    QStringList programArguments;
    QMap<QString, QString> environment;
    std::optional<QString> stdoutPath;
    std::optional<QString> stderrPath;
    std::optional<qint64> port;
    std::optional<QString> bind;
    std::optional<QString> token;
    std::optional<QString> password;

    friend bool operator==(const LaunchAgentPlistSnapshot &, const LaunchAgentPlistSnapshot &) = default;
};

namespace LaunchAgentPlist {

// Absent when the file cannot be read (or is over 1 MB) or has no [Service] section.
std::optional<LaunchAgentPlistSnapshot> snapshot(const QString &path);
std::optional<LaunchAgentPlistSnapshot> parse(const QByteArray &text);

// The trimmed, non-empty word after the first `flag`; later occurrences are not looked at.
std::optional<QString> extractFlagString(const QStringList &arguments, const QString &flag);
std::optional<qint64> extractFlagInt(const QStringList &arguments, const QString &flag);

} // namespace LaunchAgentPlist
} // namespace vantrel
