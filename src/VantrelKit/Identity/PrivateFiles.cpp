#include "VantrelKit/Identity/PrivateFiles.h"

#include "VantrelKit/Platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::PrivateFiles {

namespace {

constexpr char tempInfix[] = ".tmp-";
constexpr int tempRandomLength = 6; // mkstemp's XXXXXX

std::atomic<void (*)()> beforeRenameHook { nullptr };

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// The file a write replaces: `path` itself, or with `follow` the end of its chain of links
// (a dangling link names the file to create).
std::optional<QByteArray> resolveTarget(const QString &path, Links links, QString *error)
{
    QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (links == Links::replace)
        return target;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st
        {
        };
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        QByteArray next(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.constData(), next.data(), size_t(next.size()));
        if (n < 0 || n >= next.size()) {
            *error = systemError(QStringLiteral("could not read the link ") + path);
            return std::nullopt;
        }
        next.truncate(n);
        if (!next.startsWith('/'))
            next = target.left(target.lastIndexOf('/') + 1) + next;
        target = next;
    }
    *error = QStringLiteral("too many levels of links at ") + path;
    return std::nullopt;
}

bool isTempNameOf(const char *entry, const QByteArray &prefix)
{
    const QByteArray name(entry);
    if (name.size() != prefix.size() + tempRandomLength || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes the temporary files "<prefix>XXXXXX" in `folder` of writes that were killed before
// their rename. A live writer holds an exclusive lock on its temporary file until after the
// rename, so a file we can lock has no writer left.
int removeStaleIn(const QByteArray &folder, const QByteArray &prefix)
{
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTempNameOf(entry->d_name, prefix))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, or gone meanwhile
        struct stat held
        {
        };
        struct stat named
        {
        };
        const bool stale = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            // Still the file of that name (not renamed away and the name reused meanwhile).
            && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino;
        if (stale && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir); // closes dirFd
    return removed;
}

int removeStale(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : target.left(slash);
    return removeStaleIn(folder, target.mid(slash + 1) + tempInfix);
}

// Creates the temporary file locked, retrying when a cleanup removed the fresh name before
// the lock was taken.
int createLockedTemp(const QByteArray &target, QByteArray *temp)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        *temp = target + tempInfix + QByteArray(tempRandomLength, 'X');
        const int fd = ::mkostemp(temp->data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(temp->constData(), &named) == 0
            && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// So that the rename itself survives a power loss.
void syncFolderOf(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : target.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool ensurePrivateDir(const QString &dir)
{
    return !PrivateFolder::ensure(dir, dir).has_value();
}

std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes, int mode, Links links)
{
    QString error;
    const auto target = resolveTarget(path, links, &error);
    if (!target)
        return error;
    removeStale(*target);

    QByteArray temp;
    const int fd = createLockedTemp(*target, &temp);
    if (fd < 0)
        return systemError(QStringLiteral("could not create a temporary file beside ") + path);
    // Before a single byte is written, so the temporary file is never readable by others.
    if (::fchmod(fd, mode_t(mode)) != 0)
        error = systemError(QStringLiteral("could not set the mode of ") + path);
    else if (!writeAll(fd, bytes))
        error = systemError(QStringLiteral("could not write ") + path);
    else if (::fsync(fd) != 0)
        error = systemError(QStringLiteral("could not flush ") + path);
    if (error.isEmpty()) {
        if (const auto hook = beforeRenameHook.load())
            hook();
        if (::rename(temp.constData(), target->constData()) != 0)
            error = systemError(QStringLiteral("could not replace ") + path);
    }
    if (!error.isEmpty())
        ::unlink(temp.constData());
    // The lock goes with the descriptor, after the rename: a cleanup never takes a live file.
    // A file system that reports a failed write only at close (over the network, a quota) has
    // the new file in place already, named but not whole: the caller hears of it all the same.
    if (::close(fd) != 0 && error.isEmpty() && errno != EINTR)
        error = systemError(QStringLiteral("could not write ") + path);
    if (!error.isEmpty())
        return error;
    // Best effort: the file is in place whether or not the folder's entry reached the disk.
    syncFolderOf(*target);
    return std::nullopt;
}

int existingModeOr(const QString &path, int fallback)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
        return int(info.st_mode & 07777);
    return fallback;
}

bool writeAtomically(const QString &path, const QByteArray &bytes, int mode)
{
    return !replaceFile(path, bytes, mode, Links::replace).has_value();
}

int removeStaleTemporaryFiles(const QString &path)
{
    return removeStale(QFile::encodeName(QFileInfo(path).absoluteFilePath()));
}

int removeStaleTemporaryFiles(const QString &folder, const QString &prefix)
{
    return removeStaleIn(QFile::encodeName(QFileInfo(folder).absoluteFilePath()), QFile::encodeName(prefix));
}

std::optional<QByteArray> readCapped(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = readAtMost(file, maxBytes + 1);
    if (bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

QByteArray readAtMost(QIODevice &device, qint64 maxBytes)
{
    QByteArray bytes;
    // A file says its size: one allocation of what it holds. Others grow piece by piece.
    const qint64 expected = device.isSequential() ? 0 : device.size() - device.pos();
    if (expected > 0)
        bytes.reserve(qsizetype(std::min(expected, maxBytes)));
    char piece[16 * 1024];
    while (bytes.size() < maxBytes) {
        const qint64 read = device.read(piece, std::min<qint64>(sizeof piece, maxBytes - bytes.size()));
        if (read <= 0)
            break;
        bytes.append(piece, qsizetype(read));
    }
    return bytes;
}

namespace testing {
void setBeforeRenameHook(void (*hook)())
{
    beforeRenameHook.store(hook);
}
} // namespace testing

} // namespace vantrel::PrivateFiles
