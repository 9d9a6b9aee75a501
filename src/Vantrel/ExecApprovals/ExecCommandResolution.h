#pragma once
// Turns a command (an argument list, optionally with the command text shown for it) into the
// programs it would start: one record per simple command, with the executable as written,
// the absolute path that would run and its name.
//
// For the allowlist, analysis accepts only what it understands completely and resolves it
// exactly as the runner will run it; everything else gives no resolutions, and no resolution
// never satisfies an allowlist. What it understands:
// - an argument list run directly: a program word of plain characters, resolved in the folder
//   and with the PATH the child gets;
// - the system's env(1) in front, with only -i, -u NAME, "-" and assignments of names the
//   environment rules let through; the PATH and HOME it leaves are the ones used after it;
// - the system's dash or bash with exactly "-c" (not "-lc": a login shell first runs its
//   profiles) and a script, untrimmed, that parses under ExecShellGrammar; each simple
//   command's program word is plain, is no builtin or keyword of either shell (but for a few
//   harmless ones, whose arguments must then be literal), and is resolved with the shell's
//   PATH; a redirection writes nowhere but to /dev/null, /dev/stdout or /dev/stderr (the two
//   last only in a command that opens no file for reading), since any file written could be
//   code that an allowed program loads later;
// - any other shell, directly or in a script, only given a script file as its first argument:
//   a shell's options can make it read command text (-c, -ec, -o, -s, -i), which is not read
//   through here; a file under /dev or /proc is no script but a descriptor's content, such as
//   the input a pipe feeds.
// No word, the raw text or the folder may hold a NUL or a broken UTF-16 sequence: the runner
// would pass other bytes than the ones analysed.
// A bare name needs a PATH of absolute folders only; the working folder is the runner's
// (ShellExecutor::workingFolder) and must not have blanks around it. Resolved paths are
// cleaned of "." components; a path with ".." is replaced by its canonical path (symlinks
// resolved) when it can be had and is otherwise left as it is, which the allowlist then
// refuses to match.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

using ExecEnvironment = QMap<QString, QString>;

struct ExecCommandResolution
{
    QString rawExecutable;
    std::optional<QString> resolvedPath;
    QString executableName;
    std::optional<QString> cwd;
    bool operator==(const ExecCommandResolution &) const = default;

    // `env` is the environment the runner gives the child (absent: this process's own).
    static QList<ExecCommandResolution> resolveForAllowlist(const QStringList &command,
        const std::optional<QString> &rawCommand, const std::optional<QString> &cwd,
        const std::optional<ExecEnvironment> &env);
    static std::optional<ExecCommandResolution> resolve(
        const QStringList &command, const std::optional<QString> &cwd, const std::optional<ExecEnvironment> &env);
    static ExecCommandResolution resolveExecutable(
        const QString &rawExecutable, const std::optional<QString> &cwd, const std::optional<ExecEnvironment> &env);

    // Exposed for their tests.
    static std::optional<QString> parseFirstToken(const QString &text);
    // The folders a bare name is searched in, or nothing when PATH is absent, empty or holds an
    // empty or relative entry (which execvp and the shells search in the working folder) or a
    // "%" (an option to dash).
    static std::optional<QStringList> searchPaths(const ExecEnvironment &env);
    // "." components removed; a ".." component resolved through the file system when possible.
    static QString cleanExecutablePath(const QString &path);
};

namespace ExecCommandFormatter {
// Arguments trimmed; "" for an empty one; double quotes around one with white space or a
// double quote (inner double quotes escaped); joined by single blanks.
QString displayString(const QStringList &argv);
} // namespace ExecCommandFormatter

} // namespace vantrel
