#include "DevGatewayPairingHandlers.h"

#include "DevGateway.h"

#include <QDateTime>

namespace vantrel::devgateway::pairing {

using protocol::AnyCodable;

namespace {

AnyCodable::Array &pendingOf(DevGatewayState &state, const QString &kind)
{
    return kind == QLatin1String("device") ? state.pendingDevicePairs : state.pendingNodePairs;
}

QString textOf(const AnyCodable &value, const QString &key)
{
    const AnyCodable *found = value.find(key);
    return found && found->isString() ? found->asString() : QString();
}

void queueAndPush(DevGatewayState &state, const QString &kind, AnyCodable::Object request)
{
    if (request.find(QStringLiteral("ts")) == request.end())
        request.emplace(QStringLiteral("ts"), double(QDateTime::currentMSecsSinceEpoch()));
    const QString id = request.count(QStringLiteral("requestId")) && request.at(QStringLiteral("requestId")).isString()
        ? request.at(QStringLiteral("requestId")).asString()
        : QString();
    AnyCodable::Array &pending = pendingOf(state, kind);
    bool replaced = false;
    for (auto &entry : pending) {
        if (!id.isEmpty() && textOf(entry, QStringLiteral("requestId")) == id) {
            entry = AnyCodable(request);
            replaced = true;
        }
    }
    if (!replaced)
        pending.push_back(AnyCodable(request));
    if (state.gateway)
        state.gateway->broadcastEvent(kind + QStringLiteral(".pair.requested"), AnyCodable(request));
}

// Takes the request off its queue; the removed entry, or nothing.
std::optional<AnyCodable> take(DevGatewayState &state, const QString &kind, const QString &requestId)
{
    AnyCodable::Array &pending = pendingOf(state, kind);
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (textOf(*it, QStringLiteral("requestId")) == requestId) {
            AnyCodable entry = *it;
            pending.erase(it);
            return entry;
        }
    }
    return std::nullopt;
}

void settle(DevGatewayState &state, const QString &kind, const QString &requestId, bool approve)
{
    const std::optional<AnyCodable> entry = take(state, kind, requestId);
    if (!entry)
        return;
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    if (approve) {
        const QString idKey = kind == QLatin1String("device") ? QStringLiteral("deviceId") : QStringLiteral("nodeId");
        AnyCodable::Object paired { { idKey, textOf(*entry, idKey) }, { QStringLiteral("approvedAtMs"), now } };
        for (const char *key : { "displayName", "platform", "version", "remoteIp" }) {
            if (const AnyCodable *value = entry->find(QString::fromLatin1(key)))
                paired.emplace(QString::fromLatin1(key), *value);
        }
        AnyCodable::Array &list = kind == QLatin1String("device") ? state.pairedDevices : state.pairedNodes;
        list.push_back(AnyCodable(paired));
    }
    if (state.gateway) {
        state.gateway->broadcastEvent(kind + QStringLiteral(".pair.resolved"),
            AnyCodable(AnyCodable::Object { { QStringLiteral("requestId"), requestId },
                { QStringLiteral("decision"), approve ? QStringLiteral("approved") : QStringLiteral("rejected") },
                { QStringLiteral("ts"), now } }));
    }
}

DevGatewayReply listOf(DevGatewayState &state, const QString &kind)
{
    return AnyCodable(AnyCodable::Object { { QStringLiteral("pending"), pendingOf(state, kind) },
        { QStringLiteral("paired"), kind == QLatin1String("device") ? state.pairedDevices : state.pairedNodes } });
}

} // namespace

DevGatewayReply nodePairList(DevGatewayState &state, const AnyCodable &)
{
    return listOf(state, QStringLiteral("node"));
}

DevGatewayReply devicePairList(DevGatewayState &state, const AnyCodable &)
{
    return listOf(state, QStringLiteral("device"));
}

DevGatewayHandler decision(const QString &method)
{
    return [method](DevGatewayState &state, const AnyCodable &params) -> DevGatewayReply {
        const QString requestId = textOf(params, QStringLiteral("requestId")).trimmed();
        if (requestId.isEmpty())
            return devGatewayError(QStringLiteral("INVALID_REQUEST"), method + QStringLiteral(" needs \"requestId\""));
        state.pairingDecisions.append(method + QLatin1Char(' ') + requestId);
        const QString kind = method.section(QLatin1Char('.'), 0, 0);
        const bool approve = method.endsWith(QLatin1String(".approve"));
        // The answer goes out before the resolution is pushed, as the gateway does.
        if (!state.gateway) {
            settle(state, kind, requestId, approve);
            return AnyCodable(AnyCodable::Object { { QStringLiteral("requestId"), requestId } });
        }
        QMetaObject::invokeMethod(
            state.gateway, [&state, kind, requestId, approve] { settle(state, kind, requestId, approve); },
            Qt::QueuedConnection);
        return AnyCodable(AnyCodable::Object { { QStringLiteral("requestId"), requestId } });
    };
}

DevGatewayReply devPairRequest(DevGatewayState &state, const AnyCodable &params)
{
    if (!params.isObject())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("dev.pair.request needs an object"));
    AnyCodable::Object request = params.asObject();
    const QString kind = textOf(params, QStringLiteral("kind"));
    request.erase(QStringLiteral("kind"));
    if (kind != QLatin1String("node") && kind != QLatin1String("device"))
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("kind is \"node\" or \"device\""));
    if (textOf(params, QStringLiteral("requestId")).isEmpty())
        return devGatewayError(
            QStringLiteral("INVALID_REQUEST"), QStringLiteral("dev.pair.request needs \"requestId\""));
    queueAndPush(state, kind, std::move(request));
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true } });
}

void pushNodePairRequest(DevGatewayState &state, AnyCodable::Object request)
{
    queueAndPush(state, QStringLiteral("node"), std::move(request));
}

void pushDevicePairRequest(DevGatewayState &state, AnyCodable::Object request)
{
    queueAndPush(state, QStringLiteral("device"), std::move(request));
}

void resolveElsewhere(DevGatewayState &state, const QString &kind, const QString &requestId, bool approve)
{
    settle(state, kind, requestId, approve);
}

void seedPairingRequests(DevGatewayState &state)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    state.pendingNodePairs.push_back(
        AnyCodable(AnyCodable::Object { { QStringLiteral("requestId"), QStringLiteral("np-demo-1") },
            { QStringLiteral("nodeId"), QStringLiteral("pixel-8-a41c") },
            { QStringLiteral("displayName"), QStringLiteral("Pixel 8") },
            { QStringLiteral("platform"), QStringLiteral("android 14") },
            { QStringLiteral("version"), QStringLiteral("2026.2.1") },
            { QStringLiteral("remoteIp"), QStringLiteral("::ffff:192.168.1.20") }, { QStringLiteral("ts"), now } }));
    state.pendingDevicePairs.push_back(
        AnyCodable(AnyCodable::Object { { QStringLiteral("requestId"), QStringLiteral("dp-demo-1") },
            { QStringLiteral("deviceId"), QStringLiteral("ipad-5d2e") },
            { QStringLiteral("publicKey"), QStringLiteral("ed25519:Q2hhbmdlTWU") },
            { QStringLiteral("displayName"), QStringLiteral("Studio iPad") },
            { QStringLiteral("platform"), QStringLiteral("iPadOS 18.2") },
            { QStringLiteral("role"), QStringLiteral("operator") },
            { QStringLiteral("scopes"), AnyCodable::Array { QStringLiteral("chat"), QStringLiteral("sessions.read") } },
            { QStringLiteral("remoteIp"), QStringLiteral("192.168.1.31") }, { QStringLiteral("ts"), now } }));
}

} // namespace vantrel::devgateway::pairing
