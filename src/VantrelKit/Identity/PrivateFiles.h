#pragma once
// The app's one writer of whole files: every file it writes again (settings, state, the
// configuration, the approvals, files the user exports) goes through replaceFile(), which keeps
// the old file whole or puts the new one in place whole, and says why when it could not.
// QSaveFile cannot stand in for it: on a full disk its commit() reports success after the write
// was refused and puts an empty or cut file in place of the old one.
//
// Atomic writes of files that hold secrets: the folder is made owner-only and the file gets
// its mode on the temporary file, before it is moved into place, so that no reader ever
// sees the secret under wider permissions.
//
// A write that is killed between creating its temporary file and the rename leaves that file
// behind, a full copy of the secret. Every write therefore first removes the leftovers of
// earlier writes of the same file ("<name>.tmp-XXXXXX" beside it; regular files of this user
// only, never through a link, never one whose writer still runs: a live writer holds a lock
// on its temporary file). After the rename the folder itself is synced, so that a power loss
// leaves either the old or the new file.
//
// Any thread; blocking file I/O, so keep it off the main thread where a file may be slow.

#include <QByteArray>
#include <QString>

class QIODevice;

#include <optional>

namespace vantrel::PrivateFiles {

// Creates `dir` (and missing parents, 0700 as well); the last folder is created 0700 and
// tightened to 0700 when it already exists. False when it cannot be made.
bool ensurePrivateDir(const QString &dir);

enum class Links {
    replace, // a symbolic link at `path` is replaced by the file
    follow, // a symbolic link at `path` stays; the file it points to is replaced
};

// Writes `bytes` to a temporary file beside `path` with `mode`, flushes it to disk, renames
// it over `path` and syncs the folder. The error's text on failure (the old file then stays
// as it was, but for a failure the file system tells only at close), nothing on success.
std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes, int mode, Links links);

// The permission bits of the regular file at `path` (through links), or `fallback` when there
// is none: for a replacement that keeps the mode the user gave a file.
int existingModeOr(const QString &path, int fallback);

// replaceFile() replacing links, reporting only success.
bool writeAtomically(const QString &path, const QByteArray &bytes, int mode = 0600);

// Removes the leftover temporary files of writes of `path` that did not finish; how many.
int removeStaleTemporaryFiles(const QString &path);
// The same for the temporary files of an earlier writer: "<prefix>XXXXXX" (six letters or
// digits) in `folder`, under the same rules (own regular files, no links, none still locked).
int removeStaleTemporaryFiles(const QString &folder, const QString &prefix);

// Reads at most `maxBytes`; nothing when the file is missing, unreadable or larger.
std::optional<QByteArray> readCapped(const QString &path, qint64 maxBytes);

// Up to `maxBytes` of what is left in `device`, read a piece at a time: asking a QIODevice for
// the whole cap at once allocates all of it (megabytes, mapped and unmapped again), however
// small the file. Read errors leave the device's error set and end the reading.
QByteArray readAtMost(QIODevice &device, qint64 maxBytes);

namespace testing {
// Runs in the writer after its temporary file holds every byte and before the rename: a test
// child stops itself there to be killed mid-write. Null (the default) runs nothing.
void setBeforeRenameHook(void (*hook)());
} // namespace testing

} // namespace vantrel::PrivateFiles
