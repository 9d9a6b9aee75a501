#pragma once
// Folders of the app's own files (logs, settings, state) are private to the user.
//
// Missing folders are created 0700, the parents too: the XDG rules ask for exactly that when
// a base folder ($XDG_STATE_HOME, ...) does not exist yet. Existing folders are tightened to
// 0700 only from `ownRoot` down (the app's "Vantrel" folder and what lies in it), only when
// they are real folders of this user, never through a symbolic link; a folder above it (the
// XDG base itself, $HOME, a folder named by an environment variable) is never changed.
//
// A folder that cannot be made is named in the error as it really is: behind a link, the folder
// the link points to (which may be missing), with the link beside it.
//
// Any thread; blocking file-system calls.

#include <QString>

#include <optional>

namespace vantrel::PrivateFolder {

// Makes `path` exist as a folder. `ownRoot` is `path` or one of its ancestors; empty (or not
// an ancestor) tightens nothing. The error's text, or nothing on success.
std::optional<QString> ensure(const QString &path, const QString &ownRoot);

// `appFolder` when `path` is it or lies inside it, else empty: the `ownRoot` for a folder that
// may or may not be the app's own (a test or an environment variable can put it elsewhere).
QString ownRootWithin(const QString &path, const QString &appFolder);

// `path` with every link along it replaced by what it points to, as far as the links go: a
// link to a missing folder gives that folder, and the parts after it are kept as they are.
QString resolvedPath(const QString &path);

// A regular file of the app's that must be private: created empty 0600 when missing, its mode
// tightened to 0600 when wider (never through a link). For files written by code that cannot
// be told a mode (QSettings keeps an existing file's permissions when it rewrites it).
std::optional<QString> ensurePrivateFile(const QString &path);

} // namespace vantrel::PrivateFolder
