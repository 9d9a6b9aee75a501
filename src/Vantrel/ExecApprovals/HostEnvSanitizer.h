#pragma once
// The environment of every command run for the gateway or a local tool: the application's
// own environment without the variables that let a caller inject code into interpreters,
// shells, the loader or git, plus the requested overrides. An override is taken only when its
// key is a variable name and one of the few names known to load nothing (terminal, locale,
// time zone, colour and size hints): the variables through which programs load code from
// elsewhere are too many to list, across every interpreter, loader and tool the allowlist may
// admit. A shell-wrapper command, whose inline text could use any variable, receives only the
// terminal and locale ones. PATH is never taken from the overrides.

#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

namespace vantrel {

namespace HostEnvSecurityPolicy {
bool isBlockedKey(const QString &upperKey);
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
// The complete environment of the command; `inherited` defaults to this process's environment.
ExecEnvironment sanitize(const std::optional<ExecEnvironment> &overrides, bool shellWrapper,
    const std::optional<ExecEnvironment> &inherited = std::nullopt);
} // namespace HostEnvSanitizer

} // namespace vantrel
