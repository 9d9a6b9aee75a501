#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::PrivateFolder {

namespace {

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString failure(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The folder as it really is, with the link that leads there when there is one.
QString namedThroughLinks(const QString &path)
{
    const QString real = resolvedPath(path);
    return real == path ? path : QStringLiteral("%1 (reached through %2)").arg(real, path);
}

QString folderFailure(const QString &path)
{
    const int error = errno;
    const QString named = namedThroughLinks(path);
    errno = error;
    return failure(QStringLiteral("could not create folder"), named);
}

// Tightens a folder we own through a descriptor opened without following a link, so that a
// link swapped in meanwhile is never changed.
void tightenFolder(const QByteArray &native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return; // a link to a folder elsewhere, or not ours to open: left alone
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700)
        ::fchmod(fd, 0700);
    ::close(fd);
}

} // namespace

QString ownRootWithin(const QString &path, const QString &appFolder)
{
    if (appFolder.isEmpty() || path.isEmpty())
        return {};
    const QString absolute = absoluteClean(path);
    const QString app = absoluteClean(appFolder);
    return absolute == app || absolute.startsWith(app + QLatin1Char('/')) ? app : QString();
}

std::optional<QString> ensure(const QString &path, const QString &ownRoot)
{
    const QString absolute = absoluteClean(path);
    QString own = ownRoot.isEmpty() ? QString() : absoluteClean(ownRoot);
    if (!own.isEmpty() && absolute != own && !absolute.startsWith(own + QLatin1Char('/')))
        own.clear();

    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return folderFailure(current);
        if (!own.isEmpty() && current.size() >= own.size())
            tightenFolder(native);
    }
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(absolute).constData(), &st) != 0) {
        // A link to a folder that is not there (a drive not mounted, a folder removed): it is not
        // made behind the link's back.
        return folderFailure(absolute);
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("could not create folder %1: something else of that name exists")
            .arg(namedThroughLinks(absolute));
    return std::nullopt;
}

QString resolvedPath(const QString &path)
{
    QStringList pending = absoluteClean(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString done;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            done.truncate(std::max<qsizetype>(0, done.lastIndexOf(QLatin1Char('/'))));
            continue;
        }
        const QString next = done + QLatin1Char('/') + part;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(QFile::encodeName(next).constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size() || ++links > 40) {
            done = next; // not a link (or missing, or a loop): taken as it is
            continue;
        }
        const QString pointed = QFile::decodeName(target.left(n));
        if (pointed.startsWith(QLatin1Char('/')))
            done.clear();
        pending = pointed.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return done.isEmpty() ? QStringLiteral("/") : done;
}

std::optional<QString> ensurePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure(QStringLiteral("could not open"), path);
    struct stat st
    {
    };
    std::optional<QString> error;
    if (::fstat(fd, &st) != 0)
        error = failure(QStringLiteral("could not inspect"), path);
    else if (!S_ISREG(st.st_mode))
        error = QStringLiteral("%1 is not a regular file").arg(path);
    else if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0)
        error = failure(QStringLiteral("could not make private"), path);
    ::close(fd);
    return error;
}

} // namespace vantrel::PrivateFolder
