#include "DBusPermissionBackends.h"

#include "Vantrel/Platform/DBusCall.h"
#include "Vantrel/Platform/XdgDesktopPortal.h"

#include <QDBusMessage>

namespace vantrel {

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

// A reply that timed out says nothing lasting about the service.
bool replyTimedOut(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply");
}

} // namespace

RememberedAnswer::RememberedAnswer(const QDBusConnection &connection, const QString &service)
    : m_watcher(service, connection, QDBusServiceWatcher::WatchForOwnerChange)
{
    QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_watcher, [this] {
        m_answer.reset();
        ++m_generation;
    });
}

void RememberedAnswer::remember(bool answer, quint64 askedAt)
{
    if (askedAt == m_generation)
        m_answer = answer;
}

DBusServicePermissionBackend::DBusServicePermissionBackend(
    QDBusConnection connection, QString service, int timeoutMs, bool remember)
    : m_connection(std::move(connection))
    , m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
    , m_remembered(remember ? std::make_shared<RememberedAnswer>(m_connection, m_service) : nullptr)
{
}

QCoro::Task<bool> DBusServicePermissionBackend::granted()
{
    const std::shared_ptr<RememberedAnswer> remembered = m_remembered;
    if (remembered && remembered->answer())
        co_return *remembered->answer();
    const quint64 askedAt = remembered ? remembered->generation() : 0;
    QDBusMessage owner
        = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("NameHasOwner"));
    owner << m_service;
    QDBusMessage reply = co_await awaitDBusCall(m_connection, owner, m_timeoutMs);
    bool answer = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
    if (!answer && !replyTimedOut(reply)) {
        const QDBusMessage activatable
            = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListActivatableNames"));
        reply = co_await awaitDBusCall(m_connection, activatable, m_timeoutMs);
        answer = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().constFirst().toStringList().contains(m_service);
    }
    if (remembered && m_connection.isConnected() && !replyTimedOut(reply))
        remembered->remember(answer, askedAt);
    co_return answer;
}

AtSpiPermissionBackend::AtSpiPermissionBackend(QDBusConnection connection, int timeoutMs, bool remember)
    : m_connection(std::move(connection))
    , m_timeoutMs(timeoutMs)
    , m_remembered(
          remember ? std::make_shared<RememberedAnswer>(m_connection, QStringLiteral("org.a11y.Bus")) : nullptr)
{
}

QCoro::Task<bool> AtSpiPermissionBackend::granted()
{
    const std::shared_ptr<RememberedAnswer> remembered = m_remembered;
    if (remembered && remembered->answer())
        co_return *remembered->answer();
    const quint64 askedAt = remembered ? remembered->generation() : 0;
    const QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = co_await awaitDBusCall(m_connection, message, m_timeoutMs);
    const bool answer = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && !reply.arguments().constFirst().toString().trimmed().isEmpty();
    if (remembered && m_connection.isConnected() && !replyTimedOut(reply))
        remembered->remember(answer, askedAt);
    co_return answer;
}

PortalPermissionBackend::PortalPermissionBackend(
    QDBusConnection connection, QString interface, int timeoutMs, bool remember)
    : m_connection(std::move(connection))
    , m_interface(std::move(interface))
    , m_timeoutMs(timeoutMs)
    , m_remembered(remember ? std::make_shared<RememberedAnswer>(m_connection, XdgDesktopPortal::service) : nullptr)
{
}

QCoro::Task<bool> PortalPermissionBackend::granted()
{
    const std::shared_ptr<RememberedAnswer> remembered = m_remembered;
    if (remembered && remembered->answer())
        co_return *remembered->answer();
    const quint64 askedAt = remembered ? remembered->generation() : 0;
    QDBusMessage message = QDBusMessage::createMethodCall(XdgDesktopPortal::service, XdgDesktopPortal::objectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << m_interface << QStringLiteral("version");
    const QDBusMessage reply = co_await awaitDBusCall(m_connection, message, m_timeoutMs);
    const bool answer = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    if (remembered && m_connection.isConnected() && !replyTimedOut(reply))
        remembered->remember(answer, askedAt);
    co_return answer;
}

} // namespace vantrel
