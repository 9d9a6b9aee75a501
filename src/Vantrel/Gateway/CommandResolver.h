#pragma once
// How this machine runs the gateway's command-line tool `vantrel` and the runtime `node`:
// the executable search path, lookups, the app's bundled runtime and tool, a local project
// checkout, and the argument vector of one tool subcommand, here or on an SSH host.
//
// Stateless: everything is read afresh from the ToolContext on each call. Nothing throws;
// lookups answer absent, and when nothing can run the tool the command is an error command
// that prints the reason and exits 1, so callers report it like any failed run.

#include "Vantrel/Gateway/ConnectionMode.h"
#include "Vantrel/Gateway/ToolContext.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace vantrel::CommandResolver {

inline constexpr char toolName[] = "vantrel";
inline constexpr char runtimeName[] = "node";
inline constexpr char packageRunnerName[] = "pnpm";

// ---- local half ----

// The folders the app searches for its tools and hands its children as PATH: only search
// folders (KernelPaths::isSearchFolder), in order, without duplicates.
QStringList preferredPaths(const ToolContext &context);
// Absent folders mean preferredPaths(); an empty list finds nothing.
std::optional<QString> findExecutable(
    const ToolContext &context, const QString &name, const std::optional<QStringList> &searchPaths = std::nullopt);
QString projectRoot(const ToolContext &context);
std::optional<QString> gatewayEntrypoint(const QString &root);
std::optional<QString> bundledRuntimePath(const ToolContext &context);
std::optional<QString> bundledVantrelExecutable(const ToolContext &context);
std::optional<QString> bundledCLIEntrypoint(const ToolContext &context);
QStringList errorCommand(const QString &message);

// The argument vector (program first) that runs `vantrel <subcommand> <extraArgs...>`;
// never empty. configRoot absent means the configuration file.
QCoro::Task<QStringList> vantrelCommand(ToolContext context, QString subcommand, QStringList extraArgs,
    std::optional<protocol::AnyCodable::Object> configRoot = std::nullopt);

// Sorts version folder names newest first (numeric components, then text).
QStringList sortedVersionEntries(QStringList names);

// ---- remote half ----

struct RemoteSettings
{
    ConnectionMode mode = ConnectionMode::unconfigured;
    QString target;
    QString identity;
    QString projectRoot;
    QString cliPath;
};

struct SSHParsedTarget
{
    std::optional<QString> user;
    QString host;
    int port = 22;

    friend bool operator==(const SSHParsedTarget &, const SSHParsedTarget &) = default;
};

inline constexpr int defaultSSHPort = 22;
inline constexpr char sshClient[] = "/usr/bin/ssh";

RemoteSettings connectionSettings(
    const ToolContext &context, const std::optional<protocol::AnyCodable::Object> &configRoot = std::nullopt);
QString cleanTarget(const QString &raw);
std::optional<SSHParsedTarget> parseSSHTarget(const QString &raw);
std::optional<SSHParsedTarget> makeSSHTarget(const std::optional<QString> &user, const QString &host, int port);
// ssh's arguments after the program. With VANTREL_SSH_CONFIG set (a development run), ssh
// reads that client configuration instead of the user's ("-F" first), so it keeps its known
// hosts where the run says; ssh would otherwise use the passwd home whatever HOME is.
QStringList sshArguments(const SSHParsedTarget &target, const QString &identity, const QStringList &options,
    const QStringList &remoteCommand);
std::optional<QStringList> sshNodeCommand(
    const QString &subcommand, const QStringList &extraArgs, const RemoteSettings &settings);
std::optional<QString> sshTargetValidationMessage(const QString &raw);

// POSIX shell quoting: '' for the empty text, else '...' with ' written as '\''.
QString shellQuote(const QString &text);
// The script the remote shell runs to find the tool and run the subcommand.
QString remoteScript(const QString &argumentText, const QString &projectRoot, const QString &cliHint);

} // namespace vantrel::CommandResolver
