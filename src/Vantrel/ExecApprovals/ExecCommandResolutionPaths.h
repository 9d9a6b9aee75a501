#pragma once
// Paths and tildes as the run will see them: the home folder a shell puts for a tilde, and the
// file the kernel opens for a path, with each link followed where it stands (a folder that is
// a link, ".." after a link, a link into /dev). Command analysis judges the words that decide
// what runs or where data goes only through these; text alone says neither.
//
// Reads the password database and the file system (lstat, readlink, stat); nothing throws.

#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

#include <QString>

#include <optional>

namespace vantrel::ExecCommandPaths {

// What dash and bash put for an unquoted tilde-prefix "~user" (`user` empty for "~"): the
// shell's HOME, or that user's home from the password database. Nothing when the shell would
// do anything else: HOME not an absolute path, no such user, a name the shells read otherwise
// ("~+", "~-", "~1" are folders of bash's own).
std::optional<QString> tildeHome(const QString &user, const ExecEnvironment &shellEnv);

struct KernelPath
{
    // Where the walk ended, with no link or "." or ".." left in it; past a missing component
    // the rest is appended as written (the kernel stops there).
    QString path;
    bool exists = false; // every component was there (the last one followed if a link)
    // A step of the walk lay in /dev or /proc, a link's target included: what is there is a
    // descriptor's content or a process's view, which the text can fill or change.
    bool throughDevOrProc = false;
};

// `path` walked as the kernel resolves it in a process whose working folder is `folder`
// (absolute; itself walked first when `path` is relative): one component at a time, each link
// read and followed where it stands, ".." taken from the folder reached so far. At most 40
// links, as the kernel allows.
KernelPath walk(const QString &path, const QString &folder);

// An existing regular file reached without passing /dev or /proc: no pipe, FIFO, socket,
// device or descriptor's content.
bool isRegularFile(const KernelPath &path);

// Whether bash would open a socket for a redirection to `text` (written as "/dev/tcp/HOST/PORT"
// or "/dev/udp/..."), or any spelling of such a name: cleaned of "." and "..", or reached
// through links, from `folder`.
bool namesNetwork(const QString &text, const QString &folder);

} // namespace vantrel::ExecCommandPaths
