#pragma once
// The environment of every command run for the gateway or a local tool: the application's
// own environment without the variables that let a caller inject code into interpreters,
// shells, the loader or git, plus the requested overrides, as far as they are trusted for who
// decided that the command runs. Which names reach the child in which case is stated once, with
// the rest of the rule, in ExecCommandResolution.h. The names that load code from elsewhere are
// too many to list, across every interpreter, loader and tool an allowlist may admit, so a run
// no person saw gets only the few known to load nothing.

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
// `path` with only its search folders (KernelPaths::isSearchFolder), in order; nothing when
// none is left (the child then has no PATH, and env and the shells search their own absolute
// defaults).
std::optional<QString> searchFoldersOnly(const QString &path);
// A key that two overrides share once trimmed ("FOO" and " FOO"), or nothing. Such a request
// is refused on every road: which of the two a person saw, and which one the child gets,
// would depend on the order they happen to be kept in.
std::optional<QString> collidingOverrideKey(const std::optional<ExecEnvironment> &overrides);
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
