#pragma once
// Whether resolved executables are covered by an agent's allowlist of path globs: "**" any run
// of characters ("/" included, no line feed), "*" a run without "/", "?" one character (no
// line feed), everything else literal; anchored at both ends, letter case compared exactly (the
// file system does), a leading "~" is the home folder. A backslash is an ordinary character of
// a file name. A pattern without "/", "~" or "\" never matches anything, and no pattern matches
// a target that still holds a ".." component or a backslash.

#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"
#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

namespace vantrel::ExecAllowlistMatcher {

std::optional<ExecAllowlistEntry> match(
    const QList<ExecAllowlistEntry> &entries, const std::optional<ExecCommandResolution> &resolution);
// One entry per resolution, or empty when any resolution misses (or either list is empty).
QList<ExecAllowlistEntry> matchAll(
    const QList<ExecAllowlistEntry> &entries, const QList<ExecCommandResolution> &resolutions);
bool matches(const QString &pattern, const QString &target);

} // namespace vantrel::ExecAllowlistMatcher
