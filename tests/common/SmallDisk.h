#pragma once
// A small file system of the test's own, to fill up: a tmpfs mounted in the mount namespace of
// the test's ctest entry (tests/private-mounts.sh gives the entry one and says so through
// VANTREL_PRIVATE_MOUNTS). Without that namespace nothing is mounted, so that no test mounts on
// the machine's own tree; whyNot() says why, and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vantrel::test {

class SmallDisk
{
public:
    explicit SmallDisk(QString path, int kilobytes = 64)
        : m_path(std::move(path))
    {
        if (qEnvironmentVariable("VANTREL_PRIVATE_MOUNTS") != QLatin1String("1")) {
            m_whyNot = "no mount namespace of its own: run through its ctest entry (tests/private-mounts.sh)";
            return;
        }
        if (!QDir().mkpath(m_path)) {
            m_whyNot = "cannot create the mount point";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
            != 0) {
            m_whyNot = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &whyNot() const { return m_whyNot; }
    QString path(const QString &relative) const { return m_path + QLatin1Char('/') + relative; }

    // Takes every byte left with one file, so that the next write of any size fails; true when
    // the disk is full.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(path(QStringLiteral("filler"))).constData(),
            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(512, 'x');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) { }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    // Gives the space back.
    bool empty() { return QFile::remove(path(QStringLiteral("filler"))); }
    // A full disk but for `bytes` (a few pages): what a writer meets just before the disk fills.
    bool leaveRoom(qint64 bytes)
    {
        if (!fill())
            return false;
        const QByteArray filler = QFile::encodeName(path(QStringLiteral("filler")));
        return ::truncate(filler.constData(), QFile(path(QStringLiteral("filler"))).size() - bytes) == 0;
    }

private:
    QString m_path;
    bool m_mounted = false;
    std::string m_whyNot;
};

} // namespace vantrel::test
