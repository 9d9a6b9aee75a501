#include "VantrelKit/Gateway/GatewayDebugLog.h"

#include "VantrelKit/Logging/LogFolder.h"
#include "VantrelKit/Platform/PrivateAppend.h"

#include <QDateTime>
#include <QDir>

#include <atomic>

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
    if (LogFolder::ensure())
        return;
    const QByteArray entry = (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + line).toUtf8();
    PrivateAppend::append(filePath(), entry, PrivateAppend::Links::refuse);
}

} // namespace vantrel::GatewayDebugLog
