#pragma once
// The environment of every command run for the gateway or a local tool: the application's
// own environment without the variables that let a caller inject code into interpreters,
// shells, the loader or git, plus the requested overrides. How far the overrides are trusted
// follows who decided that the command runs:
// - a person (the approval dialog, a decision the request carries) or the policy's "run
//   everything": every override but the blocked ones, which load code into interpreters, the
//   loader, git, pagers and editors;
// - nobody (an allowlist match, trusted skill executables): only the few names known to load
//   nothing (terminal, locale, time zone, colour and size hints). The variables through which
//   programs load code from elsewhere are too many to list, across every interpreter, loader
//   and tool the allowlist may admit, and no person saw them.
// Either way a shell-wrapper command, whose inline text could use any variable, receives only
// the terminal and locale ones, and PATH is never taken from the overrides. The inherited PATH
// keeps only its search folders (isSearchFolder): an empty, "." or relative entry is the
// working folder the request picks, where any file of a name an allowed program runs by name
// would run instead.

#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

namespace vantrel {

namespace HostEnvSecurityPolicy {
// Removed from the inherited environment and refused as overrides.
bool isBlockedKey(const QString &upperKey);
// Refused as overrides but kept when inherited (PATH among them).
bool isBlockedOverrideKey(const QString &upperKey);
// "[A-Za-z_][A-Za-z0-9_]*": what a shell imports as a variable. Anything else (an "=", a blank,
// a NUL) would reach the child as another entry than the one checked.
bool isVariableName(const QString &key);
// The names a request may set for a program that is not a shell wrapper (and for env(1)
// assignments in front of one).
bool isAcceptedOverrideKey(const QString &upperKey);
const QStringList &acceptedOverrideKeys();
// The few terminal and locale variables a shell wrapper may be given.
bool isShellWrapperOverrideKey(const QString &upperKey);
const QStringList &shellWrapperOverrideKeys();
} // namespace HostEnvSecurityPolicy

namespace HostEnvSanitizer {
// This process's environment, as the sanitizers inherit it by default.
ExecEnvironment processEnvironment();
// A PATH entry that names one folder whatever the working folder and the process: absolute,
// and not in /dev or /proc ("/proc/self/cwd" is the working folder again).
bool isSearchFolder(const QString &entry);
// `path` with only its search folders, in order; nothing when none is left (the child then
// has no PATH, and env and the shells search their own absolute defaults).
std::optional<QString> searchFoldersOnly(const QString &path);
// The complete environment of a command a person decided on (or that the policy runs without
// asking); `inherited` defaults to this process's environment.
ExecEnvironment sanitize(const std::optional<ExecEnvironment> &overrides, bool shellWrapper,
    const std::optional<ExecEnvironment> &inherited = std::nullopt);
// The complete environment of a command that runs because no person needed to decide: only the
// accepted override names.
ExecEnvironment sanitizeUnattended(const std::optional<ExecEnvironment> &overrides, bool shellWrapper,
    const std::optional<ExecEnvironment> &inherited = std::nullopt);
// The trimmed override keys that `sanitize` leaves out, sorted: what a person may have seen
// in the request and the command will not get.
QStringList refusedOverrideKeys(const std::optional<ExecEnvironment> &overrides, bool shellWrapper);
} // namespace HostEnvSanitizer

} // namespace vantrel
