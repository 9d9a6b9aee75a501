#include "ChatStreamTrace.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace vantrel::chat {

ChatStreamTrace &ChatStreamTrace::shared()
{
    static ChatStreamTrace trace;
    return trace;
}

ChatStreamTrace::ChatStreamTrace()
{
    const QByteArray flag = qgetenv("VANTREL_CHAT_STREAM_TRACE").trimmed().toLower();
    m_enabled = flag == "1" || flag == "true" || flag == "yes";
}

bool ChatStreamTrace::isEnabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_enabled;
}

void ChatStreamTrace::setEnabled(bool enabled)
{
    QMutexLocker lock(&m_mutex);
    m_enabled = enabled;
}

QString ChatStreamTrace::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path.isEmpty() ? QDir::home().filePath(QStringLiteral("vantrel-stream-trace.log")) : m_path;
}

void ChatStreamTrace::setFilePath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_path = path;
}

void ChatStreamTrace::setLimits(qint64 maxBytes, int keptFiles)
{
    QMutexLocker lock(&m_mutex);
    m_maxBytes = maxBytes;
    m_keptFiles = keptFiles;
}

void ChatStreamTrace::rotateLocked()
{
    const QString path = m_path.isEmpty() ? QDir::home().filePath(QStringLiteral("vantrel-stream-trace.log")) : m_path;
    QFile::remove(path + QStringLiteral(".%1").arg(m_keptFiles));
    for (int i = m_keptFiles - 1; i >= 1; --i)
        QFile::rename(path + QStringLiteral(".%1").arg(i), path + QStringLiteral(".%1").arg(i + 1));
    if (m_keptFiles >= 1)
        QFile::rename(path, path + QStringLiteral(".1"));
    else
        QFile::remove(path);
}

void ChatStreamTrace::write(const QString &message)
{
    QMutexLocker lock(&m_mutex);
    if (!m_enabled)
        return;
    const QByteArray line = QStringLiteral("[STREAM-DEBUG] %1\n").arg(message).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);

    const QByteArray path = QFile::encodeName(
        m_path.isEmpty() ? QDir::home().filePath(QStringLiteral("vantrel-stream-trace.log")) : m_path);
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size + line.size() > m_maxBytes)
        rotateLocked();
    // File errors are ignored: the standard error copy was written.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if ((info.st_mode & 0777) != 0600)
            ::fchmod(fd, 0600);
        [[maybe_unused]] const auto written = ::write(fd, line.constData(), size_t(line.size()));
    }
    ::close(fd);
}

} // namespace vantrel::chat
