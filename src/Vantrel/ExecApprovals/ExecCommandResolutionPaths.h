#pragma once
// Tildes and network names as the run will see them: the home folder a shell puts for a tilde,
// and whether a redirection's target is one of bash's sockets in any spelling. With the kernel's
// walk of a path (Support/KernelPaths) command analysis judges the words that decide what runs
// or where data goes only through these; text alone says neither.
//
// Reads the password database and the file system; nothing throws.

#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

#include <QString>

#include <optional>

namespace vantrel::ExecCommandPaths {

// What dash and bash put for an unquoted tilde-prefix "~user" (`user` empty for "~"): the
// shell's HOME, or that user's home from the password database. Nothing when the shell would
// do anything else: HOME not an absolute path, no such user, a name the shells read otherwise
// ("~+", "~-", "~1" are folders of bash's own).
std::optional<QString> tildeHome(const QString &user, const ExecEnvironment &shellEnv);

// Whether bash would open a socket for a redirection to `text` (written as "/dev/tcp/HOST/PORT"
// or "/dev/udp/..."), or any spelling of such a name: cleaned of "." and "..", or reached
// through links, from `folder`.
bool namesNetwork(const QString &text, const QString &folder);

} // namespace vantrel::ExecCommandPaths
