#include "Vantrel/Platform/DirectoryLock.h"

#include <QFile>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr char ownerName[] = "owner";
constexpr char breakingName[] = "breaking";
// A turn that finds the lock on its way out, or being broken by another start, waits this long
// before the next: together about a second, far more than either takes.
constexpr int attempts = 200;
constexpr auto contended = std::chrono::milliseconds(5);
constexpr qint64 maxOwnerBytes = 8 * 1024;

std::atomic<int> sequence { 0 };

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A name beside the lock that no other process uses.
QString besideName(const QString &path, const char *what)
{
    return path + QStringLiteral(".%1-%2-%3").arg(QLatin1String(what)).arg(::getpid()).arg(sequence.fetch_add(1));
}

// The process's start time: field 22 of its stat record, after the command's closing parenthesis.
QByteArray startTimeOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    const qsizetype close = content.lastIndexOf(')');
    if (close < 0)
        return {};
    // After the parenthesis come the state (field 3) and the rest: the start time is the 20th of them.
    const QList<QByteArray> fields = content.mid(close + 1).simplified().split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

QString hostName()
{
    return QSysInfo::machineHostName();
}

QByteArray recordOf(const DirectoryLock::Owner &owner)
{
    return QByteArray::number(owner.pid) + '\n' + owner.started + '\n' + owner.host.toUtf8() + '\n'
        + encoded(owner.socketPath) + '\n';
}

std::optional<DirectoryLock::Owner> parse(const QByteArray &content)
{
    QList<QByteArray> lines = content.split('\n');
    // Four lines, each ended: a record cut short says nothing.
    if (lines.size() != 5 || !lines.last().isEmpty())
        return std::nullopt;
    bool ok = false;
    DirectoryLock::Owner owner;
    owner.pid = lines.at(0).toLongLong(&ok);
    if (!ok || owner.pid <= 0)
        return std::nullopt;
    owner.started = lines.at(1);
    owner.host = QString::fromUtf8(lines.at(2));
    owner.socketPath = QFile::decodeName(lines.at(3));
    return owner;
}

std::optional<DirectoryLock::Owner> readAt(int folder)
{
    const int fd = ::openat(folder, ownerName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content(maxOwnerBytes, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < content.size()) {
        const ssize_t got = ::read(fd, content.data() + size, size_t(content.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += got;
    }
    ::close(fd);
    content.truncate(size);
    return parse(content);
}

// Removes a lock folder this process moved aside (or made and did not place).
void removeAside(const QString &path)
{
    const QByteArray folder = encoded(path);
    ::unlink((folder + '/' + ownerName).constData());
    ::rmdir((folder + '/' + breakingName).constData());
    ::rmdir(folder.constData());
}

} // namespace

DirectoryLock::DirectoryLock(QString path)
    : m_path(std::move(path))
{
}

DirectoryLock::~DirectoryLock()
{
    release();
}

DirectoryLock::Owner DirectoryLock::self(const QString &socketPath)
{
    const qint64 pid = ::getpid();
    return Owner { pid, startTimeOf(pid), hostName(), socketPath };
}

std::optional<DirectoryLock::Owner> DirectoryLock::read(const QString &path)
{
    const int folder = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return std::nullopt;
    std::optional<Owner> owner = readAt(folder);
    ::close(folder);
    return owner;
}

bool DirectoryLock::alive(const Owner &owner)
{
    if (owner.host != hostName())
        return true;
    if (::kill(pid_t(owner.pid), 0) != 0 && errno == ESRCH)
        return false;
    // The pid runs, but it may have been given to another process since.
    const QByteArray started = startTimeOf(owner.pid);
    return owner.started.isEmpty() || started.isEmpty() || started == owner.started;
}

DirectoryLock::Result DirectoryLock::tryTake(const QString &socketPath)
{
    if (m_held)
        return Result::taken;
    const QByteArray record = recordOf(self(socketPath));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Made whole aside, then put in place in one step: the lock never shows without its owner.
        const QString made = besideName(m_path, "new");
        if (::mkdir(encoded(made).constData(), 0700) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return Result::failed;
        }
        {
            QFile file(made + QLatin1Char('/') + QLatin1String(ownerName));
            if (!file.open(QIODevice::WriteOnly) || file.write(record) != record.size() || !file.flush()) {
                m_error = file.errorString();
                file.close();
                removeAside(made);
                return Result::failed;
            }
        }
        if (::rename(encoded(made).constData(), encoded(m_path).constData()) == 0) {
            m_held = true;
            m_error.clear();
            return Result::taken;
        }
        const int error = errno;
        removeAside(made);
        if (error != EEXIST && error != ENOTEMPTY) {
            m_error = QString::fromLocal8Bit(std::strerror(error));
            return Result::failed;
        }
        const std::optional<Owner> owner = read(m_path);
        if (owner && alive(*owner))
            return Result::held;
        // An owner that ended; or, without a record, a lock on its way out (released or broken):
        // the next turn finds the place free.
        if (!owner || !breakStale())
            std::this_thread::sleep_for(contended);
    }
    m_error = QStringLiteral("the lock %1 stays taken by a copy that ended; remove it").arg(m_path);
    return Result::failed;
}

bool DirectoryLock::breakStale()
{
    const int folder = ::open(encoded(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return true; // gone already
    // Another start breaks it when this one cannot make the mark: the next turn sees its result.
    if (::mkdirat(folder, breakingName, 0700) != 0) {
        ::close(folder);
        return false;
    }
    // Holding the mark, nobody else moves this folder; it is moved only when it is still the
    // one in place and its owner has ended.
    struct stat opened = {};
    struct stat placed = {};
    const bool inPlace = ::fstat(folder, &opened) == 0 && ::stat(encoded(m_path).constData(), &placed) == 0
        && opened.st_dev == placed.st_dev && opened.st_ino == placed.st_ino;
    const std::optional<Owner> owner = readAt(folder);
    if (inPlace && owner && !alive(*owner)) {
        const QString aside = besideName(m_path, "ended");
        if (::rename(encoded(m_path).constData(), encoded(aside).constData()) == 0) {
            ::close(folder);
            removeAside(aside);
            return true;
        }
    }
    ::unlinkat(folder, breakingName, AT_REMOVEDIR);
    ::close(folder);
    return true;
}

void DirectoryLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    // Moved aside first: the place is free at once, and never holds a half-removed lock.
    const QString aside = besideName(m_path, "released");
    if (::rename(encoded(m_path).constData(), encoded(aside).constData()) == 0)
        removeAside(aside);
}

} // namespace vantrel
