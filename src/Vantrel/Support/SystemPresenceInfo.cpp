#include "SystemPresenceInfo.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDateTime>

#include <cmath>

namespace vantrel::SystemPresenceInfo {

std::optional<qint64> secondsSince(bool idle, quint64 idleSinceUsec, quint64 nowUsec)
{
    if (!idle)
        return 0; // input is happening now
    if (idleSinceUsec == 0 || idleSinceUsec > nowUsec)
        return std::nullopt;
    return qint64(std::llround(double(nowUsec - idleSinceUsec) / 1.0e6));
}

std::optional<qint64> lastInputSeconds()
{
    QDBusInterface session(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1/session/auto"), QStringLiteral("org.freedesktop.login1.Session"),
        QDBusConnection::systemBus());
    if (!session.isValid())
        return std::nullopt;
    const QVariant idle = session.property("IdleHint");
    const QVariant since = session.property("IdleSinceHint");
    if (!idle.isValid() || !since.isValid())
        return std::nullopt;
    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
    return secondsSince(idle.toBool(), since.toULongLong(), now);
}

} // namespace vantrel::SystemPresenceInfo
