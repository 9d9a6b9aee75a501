#include "VantrelKit/Gateway/GatewayDebugLog.h"

#include "VantrelKit/Logging/LogFolder.h"
#include "VantrelKit/Platform/PrivateAppend.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace vantrel::GatewayDebugLog {

namespace {

std::atomic<bool> &enabledFlag()
{
    static std::atomic<bool> flag(qEnvironmentVariable("VANTREL_GATEWAY_DEBUG_LOG") == QLatin1String("1"));
    return flag;
}

// The file is kept under a cap: when an entry would pass it, the file becomes the one backup
// (".1", replacing the older one) and a new file starts.
void rotateIfFull(const QString &path, qint64 incoming)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || info.size() + incoming <= maxBytes)
        return;
    const QString backup = path + QStringLiteral(".1");
    QFile::remove(backup);
    QFile::rename(path, backup);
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
    if (LogFolder::ensure())
        return;
    const QByteArray entry = (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + line).toUtf8();
    const QString path = filePath();
    rotateIfFull(path, entry.size());
    PrivateAppend::append(path, entry, PrivateAppend::Links::refuse);
}

} // namespace vantrel::GatewayDebugLog
