#pragma once
// Turns a command (an argument list, optionally with the command text shown for it) into the
// programs it would start: one record per simple command (and one for the script file a shell
// is given), with the executable as written, the absolute path that would run and its name.
//
// The rule: a command that no person saw runs only programs the allowlist covers, writes
// nothing, and reaches no network. So analysis accepts only what it understands completely,
// judges it by what it will be when it runs, and resolves it exactly as the runner will run
// it; everything else gives no resolutions, and no resolution never satisfies an allowlist
// (asked, or refused when asking is off).
// - A word that decides what runs (the program, a shell's script file) or where data goes (a
//   redirection's target) counts only as the shell hands it on: literal after quote removal,
//   a tilde replaced exactly as the shell replaces it (ExecCommandPaths::tildeHome). An
//   expansion, a pattern or a tilde that cannot be followed leaves it to the moment of the run.
// - A path counts where the kernel finds it (KernelPaths::walk): from the working folder
//   the run will have, each link followed where it stands, never ".." taken off as text. What
//   lies in /dev or /proc is a descriptor's content or a process's view, which the text can
//   fill: no program, script or search folder.
// - A shell given a script file runs whatever the file holds: the file must exist as a regular
//   file and is resolved like a program, so the allowlist must cover it as well.
// - Writes go to /dev/null, or to /dev/stdout and /dev/stderr in a command that opens nothing
//   for reading: any file written may be code that an allowed program loads later. No
//   redirection names bash's network ("/dev/tcp/", "/dev/udp/", in any spelling). Redirections
//   are judged in the shell's order, left to right, each copy (">&N") by what descriptor N holds
//   at that point: a copy of a descriptor the text opened on anything but a regular file or
//   /dev/null counts as a write.
// - The child's environment is part of the command (HostEnvSanitizer builds it; the analysis
//   resolves with exactly that map):
//   - PATH never comes from the request, and the inherited one keeps only its search folders
//     (KernelPaths::isSearchFolder: absolute, not through /dev or /proc); an empty, "." or
//     relative entry would be the folder the request picks. The same holds for the app's
//     preferred tool folders (CommandResolver::preferredPaths), the PATH of its other children,
//     and the runner's child drops such entries whoever made its PATH (ShellExecutor).
//   - A shell wrapper's overrides: only TERM, LANG, LC_ALL, LC_CTYPE, LC_MESSAGES, COLORTERM,
//     NO_COLOR and FORCE_COLOR (HostEnvSecurityPolicy::shellWrapperOverrideKeys); env(1)
//     assignments in front of the shell get the same few names.
//   - A run nobody decided on (an allowlist match, trusted skill executables): only the accepted
//     names (HostEnvSecurityPolicy::acceptedOverrideKeys: those above, the other locale names,
//     TZ, COLUMNS, LINES, CLICOLOR, CLICOLOR_FORCE, CI). An env(1) assignment in the command
//     itself of any other name leaves the command to a person.
//   - A run a person decided on, or security "full": every override but the blocked ones (the
//     loader's, interpreters' start-up and library paths, HOME, git's, pagers and editors);
//     the dialog marks the ones left out.
//   - Every key is trimmed and must be a variable name; no key or value holds a NUL. Two keys
//     equal once trimmed ("FOO", " FOO") refuse the request on every road, as does a command
//     without a word that is not blank: nothing to show truthfully, nothing to run.
// What it understands:
// - an argument list run directly: a program word of plain characters, resolved in the folder
//   and with the PATH the child gets (ShellExecutor::workingFolder, search folders only, see
//   HostEnvSanitizer); a folder with blanks around it is not;
// - the system's env(1) in front, with only -i, -u NAME, "-" and assignments of names the
//   environment rules let through; the PATH and HOME it leaves are the ones used after it;
// - the system's dash or bash with exactly "-c" (not "-lc": a login shell first runs its
//   profiles) and a script, untrimmed, that parses under ExecShellGrammar; each simple
//   command's program word is plain, is no builtin or keyword of either shell (but for a few
//   harmless ones, whose arguments must then be literal), and is resolved with the shell's
//   PATH;
// - any shell, directly or in a script, only given a script file as its first argument: a
//   shell's options can make it read command text (-c, -ec, -o, -s, -i), which is not read
//   through here.
// No word, the raw text or the folder may hold a NUL or a broken UTF-16 sequence: the runner
// would pass other bytes than the ones analysed. Resolved paths are the paths as named, cleaned
// of "." components; one with ".." is the canonical path (links resolved) when there is one,
// else it keeps its "..", which the allowlist never matches.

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
    // entry that is no search folder (KernelPaths::isSearchFolder) or holds a "%" (an
    // option to dash).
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
