#include "Vantrel/Platform/XdgDesktopPortal.h"

#include "Vantrel/Platform/DBusCall.h"
#include "VantrelKit/Async/NextSignal.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>

namespace vantrel {

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// a{sv} as it arrives in a message: demarshalled here unless Qt already did.
QVariantMap toMap(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

PortalResponse failure(QString error)
{
    PortalResponse response;
    response.error = std::move(error);
    return response;
}

} // namespace

// Holds the request's "Response" once it comes, whether before or after the call returned.
class PortalResponseWaiter final : public QObject
{
    Q_OBJECT
public:
    std::optional<PortalResponse> answer;
    bool expired = false;

    bool listen(QDBusConnection &bus, const QString &path)
    {
        stop(bus);
        m_path = path;
        return bus.connect(XdgDesktopPortal::service, path, requestInterface, QStringLiteral("Response"), this,
            SLOT(response(QDBusMessage)));
    }
    void stop(QDBusConnection &bus)
    {
        if (!m_path.isEmpty())
            bus.disconnect(XdgDesktopPortal::service, m_path, requestInterface, QStringLiteral("Response"), this,
                SLOT(response(QDBusMessage)));
        m_path.clear();
    }
    void expireAfter(std::chrono::milliseconds limit)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            expired = true;
            Q_EMIT done();
        });
        m_timer.start(limit);
    }

Q_SIGNALS:
    void done();

private Q_SLOTS:
    void response(const QDBusMessage &message)
    {
        if (answer || expired)
            return;
        const QVariantList arguments = message.arguments();
        PortalResponse out;
        bool known = false;
        const uint code = arguments.value(0).toUInt(&known);
        out.status = !known ? PortalResponse::Status::failed
            : code == 0     ? PortalResponse::Status::success
            : code == 1     ? PortalResponse::Status::cancelled
                            : PortalResponse::Status::ended;
        if (!known)
            out.error = QStringLiteral("the desktop portal answered without a response code");
        out.results = toMap(arguments.value(1));
        answer = std::move(out);
        m_timer.stop();
        Q_EMIT done();
    }

private:
    QString m_path;
    QTimer m_timer;
};

XdgDesktopPortal::XdgDesktopPortal(QDBusConnection connection)
    : m_connection(std::move(connection))
{
}

QString XdgDesktopPortal::newToken()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString token = QStringLiteral("vantrel");
    for (int i = 0; i < 12; ++i)
        token.append(QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]));
    return token;
}

QString XdgDesktopPortal::requestPath(const QString &uniqueName, const QString &token)
{
    QString sender = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return objectPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

QCoro::Task<QDBusMessage> XdgDesktopPortal::call(
    QString interface, QString method, QVariantList arguments, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = co_await awaitDBusCall(m_connection, message, timeoutMs);
    co_return reply;
}

QCoro::Task<std::optional<QVariant>> XdgDesktopPortal::property(QString interface, QString name, int timeoutMs)
{
    // Named first (docs/coroutines.md, rule 2).
    const QVariantList arguments { interface, name };
    const QDBusMessage reply
        = co_await call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), arguments, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    co_return value;
}

QCoro::Task<PortalResponse> XdgDesktopPortal::request(
    QString interface, QString method, QVariantList arguments, QVariantMap options, std::chrono::milliseconds limit)
{
    QDBusConnection bus = m_connection;
    if (!bus.isConnected())
        co_return failure(QStringLiteral("no session bus"));
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    auto waiter = std::make_unique<PortalResponseWaiter>();
    QString path = requestPath(bus.baseService(), token);
    if (!waiter->listen(bus, path))
        co_return failure(QStringLiteral("cannot listen for the desktop portal's answer"));
    arguments.append(options);
    const QDBusMessage reply = co_await call(interface, method, arguments);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        waiter->stop(bus);
        co_return failure(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    }
    // Portals older than the handle_token convention choose their own path.
    const QString returned = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!returned.isEmpty() && returned != path && !waiter->answer) {
        path = returned;
        waiter->listen(bus, path);
    }
    if (!waiter->answer) {
        waiter->expireAfter(limit);
        co_await NextSignal(waiter.get(), &PortalResponseWaiter::done);
    }
    waiter->stop(bus);
    if (!waiter->answer) {
        // Nobody answered in time: the dialog, if any, goes away.
        bus.send(QDBusMessage::createMethodCall(service, path, requestInterface, QStringLiteral("Close")));
        co_return failure(QStringLiteral("the desktop did not answer within %1 s").arg(limit.count() / 1000.0));
    }
    PortalResponse response = *waiter->answer;
    co_return response;
}

void XdgDesktopPortal::closeSession(const QString &sessionHandle)
{
    if (sessionHandle.isEmpty() || !m_connection.isConnected())
        return;
    m_connection.send(
        QDBusMessage::createMethodCall(service, sessionHandle, sessionInterface, QStringLiteral("Close")));
}

} // namespace vantrel

#include "XdgDesktopPortal.moc"
