#include "FileStamp.h"

#include <QFile>

namespace vantrel {

FileStamp FileStamp::of(const struct stat &info)
{
    return { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };
}

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return of(info);
}

bool FileStamp::isSettled(qint64 nowMs, qint64 settleMs) const
{
    const qint64 changedMs = qint64(changed.tv_sec) * 1000 + changed.tv_nsec / 1000000;
    return nowMs - changedMs >= settleMs;
}

bool FileStamp::operator==(const FileStamp &other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
        && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

} // namespace vantrel
