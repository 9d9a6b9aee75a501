#include "DevGatewayHandlers.h"

#include "VantrelProtocol/Json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>

namespace vantrel::devgateway {

using protocol::AnyCodable;

namespace {

DevGatewayReply health(DevGatewayState &state, const AnyCodable &)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return AnyCodable(AnyCodable::Object{
        {QStringLiteral("ok"), true},
        {QStringLiteral("ts"), now},
        {QStringLiteral("durationMs"), qint64(0)},
        {QStringLiteral("uptimeMs"), now - state.startedAtMs},
        {QStringLiteral("channels"), AnyCodable::Object{}},
        {QStringLiteral("channelOrder"), AnyCodable::Array{}},
        {QStringLiteral("channelLabels"), AnyCodable::Object{}},
        {QStringLiteral("heartbeatSeconds"), qint64(0)},
        {QStringLiteral("sessions"), AnyCodable::Object{{QStringLiteral("path"), state.configPath},
                                                        {QStringLiteral("count"), qint64(0)},
                                                        {QStringLiteral("recent"), AnyCodable::Array{}}}},
    });
}

DevGatewayReply configGet(DevGatewayState &state, const AnyCodable &)
{
    return AnyCodable(AnyCodable::Object{
        {QStringLiteral("path"), state.configPath},
        {QStringLiteral("exists"), true},
        {QStringLiteral("valid"), true},
        {QStringLiteral("hash"), state.configHash()},
        {QStringLiteral("config"), state.config},
        {QStringLiteral("issues"), AnyCodable::Array{}},
    });
}

DevGatewayReply configSet(DevGatewayState &state, const AnyCodable &params)
{
    const auto raw = params.find(QStringLiteral("raw"));
    if (!raw || !raw->isString())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("config.set needs \"raw\""));
    if (const auto base = params.find(QStringLiteral("baseHash")); base && !base->isNull()) {
        if (!base->isString() || base->asString() != state.configHash())
            return devGatewayError(QStringLiteral("INVALID_REQUEST"),
                                   QStringLiteral("config changed since last load; re-run config.get and retry"));
    }
    protocol::JsonError error;
    const auto parsed = protocol::Json::parse(raw->asString().toUtf8(), &error);
    if (!parsed || !parsed->isObject())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"),
                               QStringLiteral("invalid config: ") +
                                   (parsed ? QStringLiteral("not an object") : error.message));
    state.config = parsed->asObject();
    return AnyCodable(AnyCodable::Object{{QStringLiteral("ok"), true},
                                         {QStringLiteral("path"), state.configPath},
                                         {QStringLiteral("hash"), state.configHash()},
                                         {QStringLiteral("config"), state.config}});
}

// Answers with the params it got, for tests and benchmarks.
DevGatewayReply echo(DevGatewayState &, const AnyCodable &params)
{
    return params;
}

// A node answers an invoke request; nothing is sent back that it waits for.
DevGatewayReply nodeInvokeResult(DevGatewayState &state, const AnyCodable &params)
{
    if (!params.isObject() || !params.find(QStringLiteral("id")) || !params.find(QStringLiteral("ok")))
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("node.invoke.result needs \"id\" and \"ok\""));
    state.nodeInvokeResults.append(params);
    return AnyCodable(AnyCodable::Object{{QStringLiteral("ok"), true}});
}

DevGatewayReply nodeEvent(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *event = params.find(QStringLiteral("event"));
    if (!event || !event->isString())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("node.event needs \"event\""));
    state.nodeEvents.append(params);
    return AnyCodable(AnyCodable::Object{{QStringLiteral("ok"), true}});
}

// Rotates the capability that scopes canvas URLs.
DevGatewayReply nodeCanvasCapabilityRefresh(DevGatewayState &state, const AnyCodable &)
{
    state.canvasCapability = QUuid::createUuid().toString(QUuid::Id128);
    return AnyCodable(AnyCodable::Object{{QStringLiteral("canvasCapability"), state.canvasCapability}});
}

} // namespace

QString DevGatewayState::configHash() const
{
    const QByteArray text = protocol::Json::serialize(AnyCodable(config)).value_or(QByteArray());
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

protocol::ErrorShape devGatewayError(const QString &code, const QString &message)
{
    protocol::ErrorShape shape;
    shape.code = code;
    shape.message = message;
    return shape;
}

const std::map<QString, DevGatewayHandler> &devGatewayHandlers()
{
    static const std::map<QString, DevGatewayHandler> table{
        {QStringLiteral("health"), health},
        {QStringLiteral("config.get"), configGet},
        {QStringLiteral("config.set"), configSet},
        {QStringLiteral("echo"), echo},
        {QStringLiteral("node.invoke.result"), nodeInvokeResult},
        {QStringLiteral("node.event"), nodeEvent},
        {QStringLiteral("node.canvas.capability.refresh"), nodeCanvasCapabilityRefresh},
    };
    return table;
}

} // namespace vantrel::devgateway
