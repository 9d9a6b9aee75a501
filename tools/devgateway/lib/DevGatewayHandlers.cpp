#include "DevGatewayHandlers.h"

#include "VantrelProtocol/Json.h"

#include "DevGateway.h"
#include "DevGatewayChannelsHandlers.h"
#include "DevGatewayChatHandlers.h"
#include "DevGatewayCronHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "DevGatewayPairingHandlers.h"
#include "DevGatewaySkillsHandlers.h"
#include "DevGatewaySyncHandlers.h"
#include "DevGatewayWizardHandlers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace vantrel::devgateway {

using protocol::AnyCodable;

namespace {

template<typename T> using ErrorOr = std::variant<T, protocol::ErrorShape>;

DevGatewayReply sessionsList(DevGatewayState &state, const AnyCodable &params);

// A member of an object answer, or null.
AnyCodable answerMember(const DevGatewayReply &reply, const char *name)
{
    const auto *answer = std::get_if<AnyCodable>(&reply);
    const AnyCodable *value = answer ? answer->find(QString::fromLatin1(name)) : nullptr;
    return value ? *value : AnyCodable();
}

DevGatewayReply health(DevGatewayState &state, const AnyCodable &)
{
    if (state.healthAnswer)
        return *state.healthAnswer;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // What the channels' status reports, as a probing health check sees it.
    const DevGatewayReply channels
        = channels::channelsStatus(state, AnyCodable(AnyCodable::Object { { QStringLiteral("probe"), true } }));
    const DevGatewayReply sessions = sessionsList(state, AnyCodable(AnyCodable::Object {}));
    AnyCodable::Array recent;
    const AnyCodable listed = answerMember(sessions, "sessions");
    const AnyCodable::Array none;
    for (const AnyCodable &entry : listed.isArray() ? listed.asArray() : none) {
        if (recent.size() == 5)
            break;
        const AnyCodable *key = entry.find(QStringLiteral("key"));
        const AnyCodable *updated = entry.find(QStringLiteral("updatedAt"));
        const qint64 updatedAt = updated && updated->isInteger() ? updated->asInteger() : 0;
        AnyCodable::Object line { { QStringLiteral("key"), key ? *key : AnyCodable(QString()) } };
        if (updatedAt > 0) {
            line[QStringLiteral("updatedAt")] = updatedAt;
            line[QStringLiteral("age")] = now - updatedAt;
        }
        recent.push_back(AnyCodable(std::move(line)));
    }
    return AnyCodable(AnyCodable::Object {
        { QStringLiteral("ok"), state.healthOk },
        { QStringLiteral("ts"), now },
        { QStringLiteral("durationMs"), qint64(0) },
        { QStringLiteral("uptimeMs"), now - state.startedAtMs },
        { QStringLiteral("channels"),
            state.healthChannels ? AnyCodable(*state.healthChannels) : answerMember(channels, "channels") },
        { QStringLiteral("channelOrder"),
            state.healthChannels ? AnyCodable(state.healthChannelOrder) : answerMember(channels, "channelOrder") },
        { QStringLiteral("channelLabels"),
            state.healthChannels ? AnyCodable(state.healthChannelLabels) : answerMember(channels, "channelLabels") },
        { QStringLiteral("heartbeatSeconds"), qint64(30) },
        { QStringLiteral("sessions"),
            AnyCodable::Object { { QStringLiteral("path"), state.configPath },
                { QStringLiteral("count"), answerMember(sessions, "count") }, { QStringLiteral("recent"), recent } } },
    });
}

DevGatewayReply configGet(DevGatewayState &state, const AnyCodable &)
{
    return AnyCodable(AnyCodable::Object {
        { QStringLiteral("path"), state.configPath },
        { QStringLiteral("exists"), true },
        { QStringLiteral("valid"), true },
        { QStringLiteral("hash"), state.configHash() },
        { QStringLiteral("config"), state.config },
        { QStringLiteral("issues"), AnyCodable::Array {} },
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
            QStringLiteral("invalid config: ") + (parsed ? QStringLiteral("not an object") : error.message));
    state.config = parsed->asObject();
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true }, { QStringLiteral("path"), state.configPath },
        { QStringLiteral("hash"), state.configHash() }, { QStringLiteral("config"), state.config } });
}

// Answers with the params it got, for tests and benchmarks.
DevGatewayReply echo(DevGatewayState &, const AnyCodable &params)
{
    return params;
}

// ---- the app's typed requests ----

const AnyCodable *devGatewayHandlersParam(const AnyCodable &params, const char *key)
{
    return params.isObject() ? params.find(QString::fromUtf8(key)) : nullptr;
}

QString textParam(const AnyCodable &params, const char *key)
{
    const AnyCodable *value = devGatewayHandlersParam(params, key);
    return value && value->isString() ? value->asString() : QString();
}

ErrorOr<QString> requiredText(const AnyCodable &params, const char *key, const QString &method)
{
    const QString text = textParam(params, key).trimmed();
    if (text.isEmpty())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"),
            method + QStringLiteral(" needs \"") + QString::fromUtf8(key) + QStringLiteral("\""));
    return text;
}

DevGatewayReply agent(DevGatewayState &state, const AnyCodable &params)
{
    const auto message = requiredText(params, "message", QStringLiteral("agent"));
    if (const auto *error = std::get_if<protocol::ErrorShape>(&message))
        return *error;
    const QString runId = QStringLiteral("run-%1").arg(state.nextRun++);
    return AnyCodable(AnyCodable::Object {
        { QStringLiteral("runId"), runId }, { QStringLiteral("status"), QStringLiteral("accepted") } });
}

DevGatewayReply chatHistory(DevGatewayState &state, const AnyCodable &params)
{
    const auto sessionKey = requiredText(params, "sessionKey", QStringLiteral("chat.history"));
    if (const auto *error = std::get_if<protocol::ErrorShape>(&sessionKey))
        return *error;
    const QString key = std::get<QString>(sessionKey);
    if (auto held = state.heldChatReplies.find(key); held != state.heldChatReplies.end()) {
        if (--held->second.first <= 0) {
            state.chatHistories[key].push_back(held->second.second);
            state.heldChatReplies.erase(held);
        }
    }
    AnyCodable::Array messages;
    if (const auto it = state.chatHistories.find(key); it != state.chatHistories.end())
        messages = it->second;
    if (const AnyCodable *limit = devGatewayHandlersParam(params, "limit");
        limit && limit->isInteger() && limit->asInteger() >= 0) {
        const auto keep = std::min<std::size_t>(messages.size(), std::size_t(limit->asInteger()));
        messages.erase(messages.begin(), messages.end() - qsizetype(keep));
    }
    return AnyCodable(AnyCodable::Object { { QStringLiteral("sessionKey"), key },
        { QStringLiteral("sessionId"), QStringLiteral("session-") + key },
        { QStringLiteral("messages"), std::move(messages) },
        { QStringLiteral("thinkingLevel"), QStringLiteral("low") } });
}

DevGatewayReply sessionsPreview(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *keys = devGatewayHandlersParam(params, "keys");
    if (!keys || !keys->isArray())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("sessions.preview needs \"keys\""));
    AnyCodable::Array previews;
    for (const AnyCodable &key : keys->asArray()) {
        if (!key.isString())
            continue;
        AnyCodable::Array items;
        const auto it = state.chatHistories.find(key.asString());
        if (it != state.chatHistories.end())
            for (const AnyCodable &m : it->second) {
                const AnyCodable *content = m.find(QStringLiteral("content"));
                QString text;
                if (content && content->isArray() && !content->asArray().empty())
                    if (const AnyCodable *t = content->asArray().front().find(QStringLiteral("text"));
                        t && t->isString())
                        text = t->asString();
                items.push_back(AnyCodable(
                    AnyCodable::Object { { QStringLiteral("role"), m.find(QStringLiteral("role"))->asString() },
                        { QStringLiteral("text"), text } }));
            }
        previews.push_back(AnyCodable(AnyCodable::Object { { QStringLiteral("key"), key },
            { QStringLiteral("status"),
                it == state.chatHistories.end() ? QStringLiteral("missing") : QStringLiteral("ok") },
            { QStringLiteral("items"), std::move(items) } }));
    }
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() },
        { QStringLiteral("previews"), std::move(previews) } });
}

DevGatewayReply voicewakeGet(DevGatewayState &state, const AnyCodable &)
{
    AnyCodable::Array triggers;
    for (const QString &t : state.voiceWakeTriggers)
        triggers.push_back(t);
    return AnyCodable(AnyCodable::Object { { QStringLiteral("triggers"), std::move(triggers) } });
}

DevGatewayReply voicewakeSet(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *triggers = devGatewayHandlersParam(params, "triggers");
    if (!triggers || !triggers->isArray())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("voicewake.set needs \"triggers\""));
    QStringList list;
    for (const AnyCodable &t : triggers->asArray()) {
        if (!t.isString())
            return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("triggers must be strings"));
        list.append(t.asString());
    }
    state.voiceWakeTriggers = list;
    if (state.gateway)
        state.gateway->broadcastEvent(QStringLiteral("voicewake.changed"),
            AnyCodable(AnyCodable::Object { { QStringLiteral("triggers"), *triggers } }));
    return voicewakeGet(state, params);
}

DevGatewayReply talkMode(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *enabled = devGatewayHandlersParam(params, "enabled");
    if (!enabled || !enabled->isBool())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("talk.mode needs \"enabled\""));
    state.talkMode = params.asObject();
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true } });
}

// The configuration snapshot talk mode reads its settings from (secrets included: the
// development gateway keeps none of its own).
DevGatewayReply talkConfig(DevGatewayState &state, const AnyCodable &params)
{
    return configGet(state, params);
}

DevGatewayReply lastHeartbeat(DevGatewayState &state, const AnyCodable &)
{
    if (!state.lastHeartbeat)
        return AnyCodable();
    return AnyCodable(*state.lastHeartbeat);
}

DevGatewayReply systemEvent(DevGatewayState &state, const AnyCodable &params)
{
    const auto text = requiredText(params, "text", QStringLiteral("system-event"));
    if (const auto *error = std::get_if<protocol::ErrorShape>(&text))
        return *error;
    state.systemEvents.push_back(params);
    // A presence beacon: the gateway lists it (with its own time stamp) and tells everyone.
    if (const auto id = params.find(QStringLiteral("instanceId")); id && id->isString() && params.isObject()) {
        AnyCodable::Object entry = params.asObject();
        entry[QStringLiteral("ts")] = QDateTime::currentMSecsSinceEpoch();
        pushPresence(state, entry);
    }
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true } });
}

DevGatewayReply systemPresence(DevGatewayState &state, const AnyCodable &)
{
    if (state.presenceAnswer)
        return *state.presenceAnswer;
    return AnyCodable(state.presenceList());
}

// A node answers an invoke request; nothing is sent back that it waits for.
DevGatewayReply nodeInvokeResult(DevGatewayState &state, const AnyCodable &params)
{
    if (!params.isObject() || !params.find(QStringLiteral("id")) || !params.find(QStringLiteral("ok")))
        return devGatewayError(
            QStringLiteral("INVALID_REQUEST"), QStringLiteral("node.invoke.result needs \"id\" and \"ok\""));
    state.nodeInvokeResults.append(params);
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true } });
}

DevGatewayReply nodeEvent(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *event = params.find(QStringLiteral("event"));
    if (!event || !event->isString())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("node.event needs \"event\""));
    state.nodeEvents.append(params);
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true } });
}

// Rotates the capability that scopes canvas URLs.
DevGatewayReply nodeCanvasCapabilityRefresh(DevGatewayState &state, const AnyCodable &)
{
    state.canvasCapability = QUuid::createUuid().toString(QUuid::Id128);
    return AnyCodable(AnyCodable::Object { { QStringLiteral("canvasCapability"), state.canvasCapability } });
}

// ---- the chat transport's session and model requests ----

DevGatewayReply modelsList(DevGatewayState &state, const AnyCodable &)
{
    return AnyCodable(AnyCodable::Object { { QStringLiteral("models"), state.models } });
}

qint64 lastActivityMs(const protocol::AnyCodable::Array &messages)
{
    if (messages.empty())
        return 0;
    const AnyCodable *ts = messages.back().find(QStringLiteral("timestamp"));
    return ts && ts->isInteger() ? ts->asInteger() : 0;
}

// The sessions with a history or settings, newest first; "limit" keeps the newest n.
DevGatewayReply sessionsList(DevGatewayState &state, const AnyCodable &params)
{
    std::map<QString, qint64> updated;
    for (const auto &[key, messages] : state.chatHistories)
        updated[key] = lastActivityMs(messages);
    for (const auto &[key, patch] : state.sessionPatches)
        updated.emplace(key, 0);
    std::vector<std::pair<QString, qint64>> order(updated.begin(), updated.end());
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    if (const AnyCodable *limit = devGatewayHandlersParam(params, "limit");
        limit && limit->isInteger() && limit->asInteger() >= 0)
        order.resize(std::min<std::size_t>(order.size(), std::size_t(limit->asInteger())));
    AnyCodable::Array sessions;
    for (const auto &[key, ts] : order) {
        AnyCodable::Object entry { { QStringLiteral("key"), key }, { QStringLiteral("kind"), QStringLiteral("direct") },
            { QStringLiteral("updatedAt"), ts }, { QStringLiteral("sessionId"), QStringLiteral("session-") + key } };
        if (const auto it = state.sessionPatches.find(key); it != state.sessionPatches.end())
            for (const auto &[field, value] : it->second)
                entry[field] = value;
        if (const AnyCodable *derived = devGatewayHandlersParam(params, "includeDerivedTitles");
            derived && derived->isBool() && derived->asBool())
            if (const auto title = sync::derivedTitle(state, key))
                entry[QStringLiteral("derivedTitle")] = *title;
        sessions.push_back(AnyCodable(std::move(entry)));
    }
    AnyCodable::Object result { { QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() },
        { QStringLiteral("path"), state.configPath + QStringLiteral(".sessions.json") },
        { QStringLiteral("count"), qint64(sessions.size()) }, { QStringLiteral("sessions"), std::move(sessions) } };
    // Defaults name the first model; a gateway without models sends none.
    if (!state.models.empty())
        if (const AnyCodable *id = state.models.front().find(QStringLiteral("id")); id && id->isString())
            result.emplace(QStringLiteral("defaults"),
                AnyCodable::Object {
                    { QStringLiteral("model"), *id }, { QStringLiteral("contextTokens"), qint64(200000) } });
    return AnyCodable(std::move(result));
}

// Sets a session's fields ("model", "thinkingLevel", ...); null clears one.
DevGatewayReply sessionsPatch(DevGatewayState &state, const AnyCodable &params)
{
    const auto key = requiredText(params, "key", QStringLiteral("sessions.patch"));
    if (const auto *error = std::get_if<protocol::ErrorShape>(&key))
        return *error;
    for (const char *field : { "model", "thinkingLevel", "displayName" }) {
        const AnyCodable *value = devGatewayHandlersParam(params, field);
        if (value && !value->isNull() && !value->isString())
            return devGatewayError(QStringLiteral("INVALID_REQUEST"),
                QStringLiteral("sessions.patch: \"") + QString::fromUtf8(field)
                    + QStringLiteral("\" must be a string or null"));
    }
    auto &patch = state.sessionPatches[std::get<QString>(key)];
    for (const auto &[field, value] : params.asObject()) {
        if (field == QLatin1String("key"))
            continue;
        if (value.isNull())
            patch.erase(field);
        else
            patch[field] = value;
    }
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true },
        { QStringLiteral("key"), std::get<QString>(key) }, { QStringLiteral("entry"), patch } });
}

// Starts the session afresh: its history goes, its settings stay.
DevGatewayReply sessionsReset(DevGatewayState &state, const AnyCodable &params)
{
    const auto key = requiredText(params, "key", QStringLiteral("sessions.reset"));
    if (const auto *error = std::get_if<protocol::ErrorShape>(&key))
        return *error;
    state.chatHistories.erase(std::get<QString>(key));
    return AnyCodable(
        AnyCodable::Object { { QStringLiteral("ok"), true }, { QStringLiteral("key"), std::get<QString>(key) } });
}

} // namespace

AnyCodable::Array DevGatewayState::defaultModels()
{
    const auto model = [](const char *id, const char *name, qint64 contextWindow) {
        return AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QString::fromLatin1(id) },
            { QStringLiteral("name"), QString::fromLatin1(name) },
            { QStringLiteral("provider"), QStringLiteral("devprovider") },
            { QStringLiteral("contextWindow"), contextWindow } });
    };
    return { model("dev-opus-1", "Dev Opus 1", 200000), model("dev-sonnet-1", "Dev Sonnet 1", 200000),
        model("dev-mini-1", "Dev Mini 1", 128000) };
}

void pushHeartbeat(DevGatewayState &state, const AnyCodable::Object &payload)
{
    state.lastHeartbeat = payload;
    if (state.gateway)
        state.gateway->broadcastEvent(QStringLiteral("heartbeat"), AnyCodable(payload));
}

void pushPresence(DevGatewayState &state, const AnyCodable::Object &entry)
{
    const auto id = entry.find(QStringLiteral("instanceId"));
    const QString key = id != entry.end() && id->second.isString() ? id->second.asString() : QString();
    state.presence[key] = entry;
    if (state.gateway)
        state.gateway->broadcastEvent(QStringLiteral("presence"),
            AnyCodable(AnyCodable::Object { { QStringLiteral("presence"), state.presenceList() } }));
}

AnyCodable::Array DevGatewayState::presenceList() const
{
    AnyCodable::Array list;
    for (const auto &[id, entry] : presence)
        list.push_back(AnyCodable(entry));
    return list;
}

void pushShutdown(DevGatewayState &state, const QString &reason)
{
    if (state.gateway)
        state.gateway->broadcastEvent(
            QStringLiteral("shutdown"), AnyCodable(AnyCodable::Object { { QStringLiteral("reason"), reason } }));
}

QString pushExecApprovalRequest(DevGatewayState &state, const AnyCodable::Object &request)
{
    const QString id = QStringLiteral("approval-%1").arg(state.nextExecApproval++);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (state.gateway) {
        state.gateway->broadcastEvent(QStringLiteral("exec.approval.requested"),
            AnyCodable(
                AnyCodable::Object { { QStringLiteral("id"), id }, { QStringLiteral("request"), AnyCodable(request) },
                    { QStringLiteral("createdAtMs"), now }, { QStringLiteral("expiresAtMs"), now + 120000 } }));
    }
    return id;
}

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

namespace {

// The app's answer to an approval request; recorded for tests and the log.
DevGatewayReply execApprovalResolve(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *id = params.find(QStringLiteral("id"));
    const AnyCodable *decision = params.find(QStringLiteral("decision"));
    if (!id || !id->isString() || !decision || !decision->isString())
        return devGatewayError(
            QStringLiteral("INVALID_REQUEST"), QStringLiteral("exec.approval.resolve needs \"id\" and \"decision\""));
    state.execApprovalResolutions.append(params);
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true } });
}

// Development only: makes the gateway push an approval request to every client, as the
// agent's host would ("vantrel approvals gateway-request" calls it).
DevGatewayReply devExecApprovalPush(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *command = params.find(QStringLiteral("command"));
    if (!command || !command->isString())
        return devGatewayError(
            QStringLiteral("INVALID_REQUEST"), QStringLiteral("dev.exec.approval.push needs \"command\""));
    const QString id = pushExecApprovalRequest(state, params.asObject());
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true }, { QStringLiteral("id"), id } });
}

} // namespace

const std::map<QString, DevGatewayHandler> &devGatewayHandlers()
{
    static const std::map<QString, DevGatewayHandler> table {
        { QStringLiteral("health"), health },
        { QStringLiteral("config.get"), configGet },
        { QStringLiteral("config.set"), configSet },
        { QStringLiteral("echo"), echo },
        { QStringLiteral("agent"), agent },
        { QStringLiteral("chat.send"), chatdemo::chatSend },
        { QStringLiteral("chat.history"), chatHistory },
        { QStringLiteral("sessions.preview"), sessionsPreview },
        { QStringLiteral("cron.list"), cron::cronList },
        { QStringLiteral("cron.add"), cron::cronAdd },
        { QStringLiteral("cron.runs"), cron::cronRuns },
        { QStringLiteral("cron.run"), cron::cronRun },
        { QStringLiteral("cron.remove"), cron::cronRemove },
        { QStringLiteral("cron.update"), cron::cronUpdate },
        { QStringLiteral("cron.status"), cron::cronStatus },
        { QStringLiteral("voicewake.get"), voicewakeGet },
        { QStringLiteral("voicewake.set"), voicewakeSet },
        { QStringLiteral("talk.mode"), talkMode },
        { QStringLiteral("talk.config"), talkConfig },
        { QStringLiteral("skills.install"), skills::skillsInstall },
        { QStringLiteral("device.pair.approve"), pairing::decision(QStringLiteral("device.pair.approve")) },
        { QStringLiteral("device.pair.reject"), pairing::decision(QStringLiteral("device.pair.reject")) },
        { QStringLiteral("node.pair.approve"), pairing::decision(QStringLiteral("node.pair.approve")) },
        { QStringLiteral("node.pair.reject"), pairing::decision(QStringLiteral("node.pair.reject")) },
        { QStringLiteral("last-heartbeat"), lastHeartbeat },
        { QStringLiteral("system-event"), systemEvent },
        { QStringLiteral("system-presence"), systemPresence },
        { QStringLiteral("node.invoke.result"), nodeInvokeResult },
        { QStringLiteral("node.event"), nodeEvent },
        { QStringLiteral("node.canvas.capability.refresh"), nodeCanvasCapabilityRefresh },
        { QStringLiteral("models.list"), modelsList },
        { QStringLiteral("chat.abort"), chatdemo::chatAbort },
        { QStringLiteral("sessions.list"), sessionsList },
        { QStringLiteral("sessions.patch"), sessionsPatch },
        { QStringLiteral("sessions.reset"), sessionsReset },
        { QStringLiteral("sessions.compact"), menu::sessionsCompact },
        { QStringLiteral("sessions.delete"), menu::sessionsDelete },
        { QStringLiteral("usage.status"), menu::usageStatus },
        { QStringLiteral("usage.cost"), menu::usageCost },
        { QStringLiteral("node.list"), menu::nodeList },
        { QStringLiteral("channels.status"), channels::channelsStatus },
        { QStringLiteral("channels.logout"), channels::channelsLogout },
        { QStringLiteral("web.login.start"), channels::webLoginStart },
        { QStringLiteral("web.login.wait"), channels::webLoginWait },
        { QStringLiteral("config.schema"), channels::configSchema },
        { QStringLiteral("skills.status"), skills::skillsStatus },
        { QStringLiteral("skills.update"), skills::skillsUpdate },
        { QStringLiteral("exec.approval.resolve"), execApprovalResolve },
        { QStringLiteral("dev.exec.approval.push"), devExecApprovalPush },
        { QStringLiteral("node.pair.list"), pairing::nodePairList },
        { QStringLiteral("device.pair.list"), pairing::devicePairList },
        { QStringLiteral("dev.pair.request"), pairing::devPairRequest },
        { QStringLiteral("sync.chats"), sync::syncChats },
        { QStringLiteral("sync.messages"), sync::syncMessages },
        { QStringLiteral("sync.share"), sync::syncShare },
        { QStringLiteral("dev.sync.share"), sync::devSyncShare },
        { QStringLiteral("wizard.start"), wizard::wizardStart },
        { QStringLiteral("wizard.next"), wizard::wizardNext },
        { QStringLiteral("wizard.cancel"), wizard::wizardCancel },
    };
    return table;
}

} // namespace vantrel::devgateway
