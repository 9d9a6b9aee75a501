#include "Vantrel/Platform/DBusCall.h"

#include "VantrelKit/Async/NextSignal.h"

#include <QDBusPendingCallWatcher>

namespace vantrel {

QCoro::Task<QDBusMessage> awaitDBusCall(QDBusConnection connection, QDBusMessage message, int timeoutMs)
{
    if (!connection.isConnected())
        co_return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("not connected"));
    QDBusPendingCallWatcher watcher(connection.asyncCall(message, timeoutMs));
    if (!watcher.isFinished())
        co_await NextSignal(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

} // namespace vantrel
