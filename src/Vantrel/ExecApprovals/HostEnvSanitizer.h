#pragma once
// The environment of every command run for the gateway or a local tool: the application's
// own environment without the variables that let a caller inject code into interpreters,
// shells, the loader or git, plus the requested overrides cleaned more strictly still. A
// shell-wrapper command, whose inline text could use any variable, may only receive a few
// terminal and locale overrides. PATH is never taken from the overrides.

#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

namespace vantrel {

namespace HostEnvSecurityPolicy {
bool isBlockedKey(const QString &upperKey);
bool isBlockedOverrideKey(const QString &upperKey);
// The few terminal and locale variables a shell wrapper may be given.
bool isShellWrapperOverrideKey(const QString &upperKey);
} // namespace HostEnvSecurityPolicy

namespace HostEnvSanitizer {
// The complete environment of the command; `inherited` defaults to this process's environment.
ExecEnvironment sanitize(const std::optional<ExecEnvironment> &overrides, bool shellWrapper,
    const std::optional<ExecEnvironment> &inherited = std::nullopt);
} // namespace HostEnvSanitizer

} // namespace vantrel
