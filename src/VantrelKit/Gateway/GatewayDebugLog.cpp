#include "VantrelKit/Gateway/GatewayDebugLog.h"

#include "VantrelKit/Logging/LogFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel::GatewayDebugLog {

namespace {

std::atomic<bool> &enabledFlag()
{
    static std::atomic<bool> flag(qEnvironmentVariable("VANTREL_GATEWAY_DEBUG_LOG") == QLatin1String("1"));
    return flag;
}

} // namespace

bool isEnabled()
{
    return enabledFlag().load();
}

void setEnabled(bool enabled)
{
    enabledFlag().store(enabled);
}

QString filePath()
{
    return QDir(LogFolder::path()).filePath(QStringLiteral("vantrel-node-debug.log"));
}

void append(const QString &line)
{
    if (!isEnabled())
        return;
    const QString dir = LogFolder::path();
    if (!QDir().mkpath(dir))
        return;
    const QByteArray entry =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + line).toUtf8();
    const QByteArray path = QFile::encodeName(filePath());
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qint64 written = 0;
    while (written < entry.size()) {
        const ssize_t n = ::write(fd, entry.constData() + written, size_t(entry.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
}

} // namespace vantrel::GatewayDebugLog
