#include "DBusPermissionBackends.h"

#include "VantrelKit/Async/NextSignal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace vantrel {

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

// The reply of an asynchronous call; an error message when the bus is not connected.
QCoro::Task<QDBusMessage> call(QDBusConnection connection, QDBusMessage message, int timeoutMs)
{
    if (!connection.isConnected())
        co_return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("not connected"));
    QDBusPendingCallWatcher watcher(connection.asyncCall(message, timeoutMs));
    if (!watcher.isFinished())
        co_await NextSignal(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

QCoro::Task<bool> busBool(QDBusConnection connection, const QString &method, const QString &name, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(busService, busPath, busService, method);
    message << name;
    const QDBusMessage reply = co_await call(connection, message, timeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

} // namespace

DBusServicePermissionBackend::DBusServicePermissionBackend(QDBusConnection connection, QString service, int timeoutMs)
    : m_connection(std::move(connection))
    , m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{
}

QCoro::Task<bool> DBusServicePermissionBackend::granted()
{
    const bool owned = co_await busBool(m_connection, QStringLiteral("NameHasOwner"), m_service, m_timeoutMs);
    if (owned)
        co_return true;
    QDBusMessage message
        = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListActivatableNames"));
    const QDBusMessage reply = co_await call(m_connection, message, m_timeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toStringList().contains(m_service);
}

AtSpiPermissionBackend::AtSpiPermissionBackend(QDBusConnection connection, int timeoutMs)
    : m_connection(std::move(connection))
    , m_timeoutMs(timeoutMs)
{
}

QCoro::Task<bool> AtSpiPermissionBackend::granted()
{
    const QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = co_await call(m_connection, message, m_timeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && !reply.arguments().constFirst().toString().trimmed().isEmpty();
}

} // namespace vantrel
