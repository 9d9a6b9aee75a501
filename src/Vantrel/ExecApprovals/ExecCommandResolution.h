#pragma once
// Turns a command (an argument list, optionally with the command text shown for it) into the
// programs it would start: one record per simple command, with the executable as written,
// the absolute path that would run and its name. Inline shell text is split at its chain
// operators (";", "&&", "||", "|", "&", line feeds) and every segment resolved.
//
// Analysis fails closed: command or process substitution, unbalanced quotes, a dangling
// escape or an empty segment give no resolutions, and no resolution never satisfies an
// allowlist. For the allowlist only what certainly runs is resolved: a program word that a
// shell would still change (an assignment or redirection before it, quotes, escapes, "$",
// globs, braces, parentheses), a shell builtin or keyword that runs or re-routes commands, an
// env(1) that changes folder, splits words or sets PATH or a code-injection variable, a shell
// or env that is not the one the search path gives, a non-POSIX shell, or a raw text that names
// another program than the argument list, all give no resolutions. Resolved paths are cleaned of "." components; a path
// with ".." is replaced by its canonical path (symlinks resolved) when it can be had and is otherwise left as it is,
// which the allowlist then refuses to match.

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

    static QList<ExecCommandResolution> resolveForAllowlist(const QStringList &command,
        const std::optional<QString> &rawCommand, const std::optional<QString> &cwd,
        const std::optional<ExecEnvironment> &env);
    static std::optional<ExecCommandResolution> resolve(
        const QStringList &command, const std::optional<QString> &cwd, const std::optional<ExecEnvironment> &env);
    static ExecCommandResolution resolveExecutable(
        const QString &rawExecutable, const std::optional<QString> &cwd, const std::optional<ExecEnvironment> &env);

    // Exposed for their tests.
    static std::optional<QStringList> splitShellCommandChain(const QString &text);
    static QStringList tokenizeShellWords(const QString &segment);
    static std::optional<QString> parseFirstToken(const QString &text);
    static QStringList searchPaths(const std::optional<ExecEnvironment> &env);
    // "." components removed; a ".." component resolved through the file system when possible.
    static QString cleanExecutablePath(const QString &path);
};

namespace ExecCommandFormatter {
// Arguments trimmed; "" for an empty one; double quotes around one with white space or a
// double quote (inner double quotes escaped); joined by single blanks.
QString displayString(const QStringList &argv);
} // namespace ExecCommandFormatter

} // namespace vantrel
