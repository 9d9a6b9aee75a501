#pragma once
// What stat says of a file: a different file, or any write to it, changes it. Readers of a
// small file asked for often (about once a second by the node registration loop) keep what
// they read under its stamp and read again only when the stamp differs.
//
// File times have the kernel's coarse clock tick, so a write in the same tick as a read may
// leave the stamp as it was: keep what was read only when the file had already been left
// alone for a while (isSettled).

#include <QString>

#include <optional>
#include <sys/stat.h>

namespace vantrel {

struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};

    static FileStamp of(const struct stat &info);
    // None when the file cannot be stat'ed (missing, no access).
    static std::optional<FileStamp> of(const QString &path);
    // The file was last changed at least settleMs before nowMs (milliseconds since the epoch).
    bool isSettled(qint64 nowMs, qint64 settleMs = 2000) const;
    bool operator==(const FileStamp &other) const;
};

} // namespace vantrel
