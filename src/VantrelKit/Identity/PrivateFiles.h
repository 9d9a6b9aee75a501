#pragma once
// Atomic writes of files that hold secrets: the folder is made owner-only and the file gets
// its mode on the temporary file, before it is moved into place, so that no reader ever
// sees the secret under wider permissions.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel::PrivateFiles {

// Creates `dir` (and missing parents); the last folder is created 0700 and tightened to 0700
// when it already exists. False when it cannot be made.
bool ensurePrivateDir(const QString &dir);

// Writes `bytes` to a temporary file beside `path` with `mode`, flushes it to disk and renames
// it over `path`. False on any failure (the old file then stays as it was).
bool writeAtomically(const QString &path, const QByteArray &bytes, int mode = 0600);

// Reads at most `maxBytes`; nothing when the file is missing, unreadable or larger.
std::optional<QByteArray> readCapped(const QString &path, qint64 maxBytes);

} // namespace vantrel::PrivateFiles
