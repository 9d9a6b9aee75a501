#include "FreedesktopNotifier.h"

#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace vantrel {

namespace {
// Waits for a D-Bus reply on the event loop.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection connection, QDBusMessage call)
{
    QDBusPendingCallWatcher watcher(connection.asyncCall(call, 5000));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection connection, QString appName)
    : m_connection(std::move(connection))
    , m_appName(std::move(appName))
{
}

QCoro::Task<bool> FreedesktopNotifier::serverReadsMarkup()
{
    if (m_readsMarkup) {
        const bool known = *m_readsMarkup; // a copy: co_return moves from the object it names
        co_return known;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await callAsync(m_connection, call);
    // Unknown servers are treated as reading markup: escaped text is safe, raw markup is not.
    const bool markup = reply.type() != QDBusMessage::ReplyMessage
        || reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    m_readsMarkup = markup;
    co_return markup;
}

QCoro::Task<bool> FreedesktopNotifier::post(DesktopNotificationRequest request)
{
    if (!m_connection.isConnected())
        co_return false;
    const bool markup = co_await serverReadsMarkup();
    const QString title = markup ? request.title.toHtmlEscaped() : request.title;
    const QString body = markup ? request.body.toHtmlEscaped() : request.body;

    QVariantMap hints;
    if (request.urgency)
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(*request.urgency));
    if (request.soundName && !request.soundName->isEmpty())
        hints.insert(QStringLiteral("sound-name"), *request.soundName);
    else
        hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    call << m_appName << quint32(0) << QStringLiteral("ai.vantrel.Vantrel") << title << body << QStringList() << hints
         << qint32(-1);
    const QDBusMessage reply = co_await callAsync(m_connection, call);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace vantrel
