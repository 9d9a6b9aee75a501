#pragma once
// Runs one outside program from an argument vector, never through a shell, and hands back
// what it wrote and how it ended. Nothing here throws: every outcome is a ShellResult.
//
// The child is "/usr/bin/env -- <command...>", so the first element is looked up on the
// child's PATH and can never be taken as an option of env. That PATH keeps only absolute
// folders outside /dev and /proc (KernelPaths::searchFoldersOnly): any other entry is the
// child's working folder, or one below it. Standard input is the null device. A run has a time limit only when the
// caller gives one (a long build or download the agent starts must not be cut short). On time-out the child's process
// group gets SIGTERM, then SIGKILL after killGrace, and the result no longer waits for descendants that keep the pipes
// open.

#include "Vantrel/Gateway/IpcResponse.h"
#include "Vantrel/Platform/ProcessRunner.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace vantrel {

namespace ShellExecutor {

// Each stream is kept up to Options::outputCap bytes. One that passed it keeps the whole
// characters that fit, followed by a line "[output truncated: more than <cap> bytes]".
struct ShellResult
{
    QString stdoutText; // "stdout"
    QString stderrText; // "stderr"
    std::optional<int> exitCode;
    bool timedOut = false;
    bool success = false;
    std::optional<QString> errorMessage;
};

struct Options
{
    ProcessRunner *runner = nullptr; // nullptr: the system runner
    std::chrono::milliseconds killGrace { 2000 };
    qint64 outputCap = 8 * 1024 * 1024;
    // The child gets exactly the given entries (HOME added when missing) instead of this
    // process's environment with the entries laid over it: for callers that built the whole
    // environment themselves, such as the exec approvals' sanitised one.
    bool exactEnvironment = false;
};

// The folder a run starts in: the home folder when none is given, this process's folder for an
// empty one, else the given one made absolute (a relative one from this process's folder).
QString workingFolder(const std::optional<QString> &cwd);

// The child a run starts, exactly as runDetailed starts it (limits aside). Command analysis
// resolves programs against this folder and environment, so both must come from here.
ProcessSpec childSpec(const QStringList &command, const std::optional<QString> &cwd,
    const std::optional<QMap<QString, QString>> &env, bool exactEnvironment);

QCoro::Task<ShellResult> runDetailed(QStringList command, std::optional<QString> cwd = std::nullopt,
    std::optional<QMap<QString, QString>> env = std::nullopt, std::optional<double> timeout = std::nullopt,
    Options options = {});

QCoro::Task<ipc::Response> run(QStringList command, std::optional<QString> cwd = std::nullopt,
    std::optional<QMap<QString, QString>> env = std::nullopt, std::optional<double> timeout = std::nullopt,
    Options options = {});

// The Response that run() builds from a result: payload is stdout, else stderr, else absent.
ipc::Response toResponse(const ShellResult &result);

} // namespace ShellExecutor
} // namespace vantrel
