#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vantrel::test {

// One entry of ScreenCast's "streams" (a(ua{sv})).
struct StandInPortalStream
{
    quint32 node = 0;
    QVariantMap properties;
};

inline QDBusArgument &operator<<(QDBusArgument &argument, const StandInPortalStream &stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, StandInPortalStream &stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

} // namespace vantrel::test

Q_DECLARE_METATYPE(vantrel::test::StandInPortalStream)

namespace vantrel::test {

// The desktop portal as a test needs it, for answers the real one cannot be made to give on
// demand (a refusal in any step, no answer at all): register it on a private session bus with
// install(), which takes "org.freedesktop.portal.Desktop" and serves its object and everything
// below it (requests, sessions).
//
// ScreenCast and Screenshot follow the portal's request pattern: each call answers with the
// request's path (from the caller's name and its "handle_token") and then sends that request's
// "Response" with the code set in `codes` for the method (0 when none is set; no answer at all
// when the code is `silent`). Start's results name `streamNode`; OpenPipeWireRemote hands over
// a descriptor of /dev/null; Screenshot's results name `screenshotUri`. It keeps every method
// called, in order ("ScreenCast.Start", "Session.Close", ...), and the options each was given.
class StandInDesktopPortal final : public QDBusVirtualObject
{
public:
    static constexpr uint silent = 99;
    QMap<QString, uint> codes;
    quint32 streamNode = 42;
    QString screenshotUri;
    uint cursorModes = 1 | 2;
    QStringList calls;
    QMap<QString, QVariantMap> options;

    bool install(QDBusConnection &bus)
    {
        qDBusRegisterMetaType<StandInPortalStream>();
        qDBusRegisterMetaType<QList<StandInPortalStream>>();
        return bus.registerVirtualObject(
                   QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::SubPath)
            && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString interface = message.interface().section(QLatin1Char('.'), -1);
        const QString name = interface + QLatin1Char('.') + message.member();
        calls.append(name);
        QDBusConnection bus = connection;
        if (name == QLatin1String("Properties.Get")) {
            const QString property = message.arguments().value(1).toString();
            const QString of = message.arguments().value(0).toString();
            if (!of.endsWith(QLatin1String(".ScreenCast")) && !of.endsWith(QLatin1String(".Screenshot"))) {
                bus.send(message.createErrorReply(QDBusError::UnknownInterface, of));
                return true;
            }
            const uint value = property == QLatin1String("AvailableCursorModes") ? cursorModes : 4;
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (name == QLatin1String("Session.Close") || name == QLatin1String("Request.Close")) {
            bus.send(message.createReply());
            return true;
        }
        if (name == QLatin1String("ScreenCast.OpenPipeWireRemote")) {
            QFile nothing(QStringLiteral("/dev/null"));
            nothing.open(QIODevice::ReadOnly);
            bus.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(nothing.handle()))));
            return true;
        }
        const QVariantMap given
            = message.arguments().isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(message.arguments().constLast());
        options.insert(name, given);
        const QString token = given.value(QStringLiteral("handle_token")).toString();
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request
            = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        const uint code = codes.value(name, 0);
        if (code == silent)
            return true;
        QVariantMap results;
        if (code == 0 && name == QLatin1String("ScreenCast.CreateSession"))
            results.insert(QStringLiteral("session_handle"),
                QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender + QLatin1Char('/')
                    + given.value(QStringLiteral("session_handle_token")).toString());
        if (code == 0 && name == QLatin1String("Screenshot.Screenshot"))
            results.insert(QStringLiteral("uri"), screenshotUri);
        QDBusMessage response = QDBusMessage::createTargetedSignal(
            message.service(), request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        if (code == 0 && name == QLatin1String("ScreenCast.Start"))
            results.insert(QStringLiteral("streams"),
                QVariant::fromValue(
                    QList<StandInPortalStream> { { streamNode, { { QStringLiteral("source_type"), 1u } } } }));
        response << code << results;
        bus.send(response);
        return true;
    }
};

} // namespace vantrel::test
