#include "DevGatewaySyncHandlers.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace vantrel::devgateway::sync {

using protocol::AnyCodable;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 devGatewaySyncHandlersMinuteMs = 60'000;
constexpr qint64 devGatewaySyncHandlersHourMs = 60 * devGatewaySyncHandlersMinuteMs;
constexpr qint64 devGatewaySyncHandlersDayMs = 24 * devGatewaySyncHandlersHourMs;

std::optional<QString> devGatewaySyncHandlersText(const AnyCodable &params, const char *key)
{
    const AnyCodable *value = params.isObject() ? params.find(QString::fromUtf8(key)) : nullptr;
    if (!value || !value->isString() || value->asString().trimmed().isEmpty())
        return std::nullopt;
    return value->asString();
}

AnyCodable cloudMessage(const QString &id, const QString &role, const QString &content, qint64 at)
{
    return AnyCodable(AnyCodable::Object {
        { u"id"_s, id }, { u"role"_s, role }, { u"content"_s, content }, { u"createdAt"_s, double(at) } });
}

QString firstUserLine(const AnyCodable::Array &messages)
{
    for (const AnyCodable &message : messages) {
        const AnyCodable *role = message.find(u"role"_s);
        if (!role || !role->isString() || role->asString() != u"user"_s)
            continue;
        const AnyCodable *content = message.find(u"content"_s);
        if (content && content->isString())
            return content->asString().section(u'\n', 0, 0);
        if (content && content->isArray())
            for (const AnyCodable &part : content->asArray())
                if (const AnyCodable *t = part.find(u"text"_s); t && t->isString())
                    return t->asString().section(u'\n', 0, 0);
    }
    return {};
}

} // namespace

DevGatewayReply syncChats(DevGatewayState &state, const AnyCodable &)
{
    return AnyCodable(AnyCodable::Object { { u"chats"_s, state.syncChats } });
}

DevGatewayReply syncMessages(DevGatewayState &state, const AnyCodable &params)
{
    const std::optional<QString> id = devGatewaySyncHandlersText(params, "chatId");
    if (!id)
        return devGatewayError(u"INVALID_REQUEST"_s, u"sync.messages needs \"chatId\""_s);
    const auto it = state.syncMessages.find(*id);
    if (it == state.syncMessages.end())
        return devGatewayError(u"NOT_FOUND"_s, u"no synced chat "_s + *id);
    return AnyCodable(AnyCodable::Object { { u"messages"_s, it->second } });
}

DevGatewayReply syncShare(DevGatewayState &state, const AnyCodable &params)
{
    const std::optional<QString> key = devGatewaySyncHandlersText(params, "sessionKey");
    if (!key)
        return devGatewayError(u"INVALID_REQUEST"_s, u"sync.share needs \"sessionKey\""_s);
    switch (state.shareAnswer) {
    case DevGatewayState::ShareAnswer::failure:
        return devGatewayError(u"UNAVAILABLE"_s, u"sharing is not available for this account"_s);
    case DevGatewayState::ShareAnswer::none:
        return AnyCodable(AnyCodable::Object { { u"shareUrl"_s, AnyCodable() } });
    case DevGatewayState::ShareAnswer::link:
        break;
    }
    const QByteArray digest = QCryptographicHash::hash(key->toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return AnyCodable(
        AnyCodable::Object { { u"shareUrl"_s, u"https://vantrel.ai/share/"_s + QString::fromLatin1(digest) } });
}

DevGatewayReply devSyncShare(DevGatewayState &state, const AnyCodable &params)
{
    const QString answer = devGatewaySyncHandlersText(params, "answer").value_or(QString());
    if (answer == u"link"_s)
        state.shareAnswer = DevGatewayState::ShareAnswer::link;
    else if (answer == u"null"_s)
        state.shareAnswer = DevGatewayState::ShareAnswer::none;
    else if (answer == u"error"_s)
        state.shareAnswer = DevGatewayState::ShareAnswer::failure;
    else
        return devGatewayError(u"INVALID_REQUEST"_s, u"dev.sync.share: \"answer\" is link, null or error"_s);
    return AnyCodable(AnyCodable::Object { { u"ok"_s, true } });
}

std::optional<QString> derivedTitle(const DevGatewayState &state, const QString &key)
{
    if (const auto it = state.derivedTitles.find(key); it != state.derivedTitles.end())
        return it->second;
    if (const auto it = state.chatHistories.find(key); it != state.chatHistories.end()) {
        const QString line = firstUserLine(it->second);
        if (!line.trimmed().isEmpty())
            return line;
    }
    return std::nullopt;
}

void seedSync(DevGatewayState &state)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const AnyCodable mainValue = state.sessionDefaults[u"mainSessionKey"_s];
    const QString main = mainValue.isString() ? mainValue.asString() : u"agent:main:main"_s;

    const auto chat = [](const QString &id, std::optional<QString> title, qint64 updated, const QString &source,
                          std::optional<QString> sessionKey) {
        AnyCodable::Object object { { u"id"_s, id }, { u"updatedAt"_s, double(updated) },
            { u"createdAt"_s, double(updated - 2 * devGatewaySyncHandlersDayMs) }, { u"source"_s, source } };
        if (title)
            object[u"title"_s] = *title;
        if (sessionKey)
            object[u"macSessionKey"_s] = *sessionKey;
        return AnyCodable(std::move(object));
    };
    state.syncChats = {
        chat(u"c-main"_s, u"Calendar for tomorrow"_s, now - 3 * devGatewaySyncHandlersMinuteMs, u"mac"_s, main),
        chat(u"c-lisbon"_s, u"Trip planning for Lisbon"_s, now - 26 * devGatewaySyncHandlersHourMs, u"web"_s,
            std::nullopt),
        chat(u"c-untitled"_s, std::nullopt, now - 3 * devGatewaySyncHandlersDayMs, u"web"_s, std::nullopt),
        chat(u"c-recipes"_s, u"Weeknight recipes with chickpeas"_s, now - 9 * devGatewaySyncHandlersDayMs, u"ios"_s,
            std::nullopt),
    };
    state.syncMessages[u"c-main"_s] = {
        cloudMessage(
            u"m1"_s, u"user"_s, u"What's on my calendar tomorrow?"_s, now - 5 * devGatewaySyncHandlersMinuteMs),
        cloudMessage(u"m2"_s, u"assistant"_s, u"Two meetings: design review at 10:00 and a call with Sam at 15:30."_s,
            now - 3 * devGatewaySyncHandlersMinuteMs),
    };
    state.syncMessages[u"c-lisbon"_s] = {
        cloudMessage(u"m1"_s, u"user"_s, u"Plan three days in Lisbon in March, not too touristy."_s,
            now - 27 * devGatewaySyncHandlersHourMs),
        cloudMessage(u"m2"_s, u"assistant"_s,
            u"Day 1: Alfama on foot and a fado evening. Day 2: Belém early, then LX Factory. Day 3: a train to "
            u"Sintra, back for dinner in Campo de Ourique."_s,
            now - 26 * devGatewaySyncHandlersHourMs),
    };
    state.syncMessages[u"c-untitled"_s] = {
        cloudMessage(u"m1"_s, u"user"_s, u"hello?"_s, now - 3 * devGatewaySyncHandlersDayMs),
        cloudMessage(u"m2"_s, u"assistant"_s, u"Hi! What can I do for you?"_s, now - 3 * devGatewaySyncHandlersDayMs),
    };
    state.syncMessages[u"c-recipes"_s] = {
        cloudMessage(
            u"m1"_s, u"user"_s, u"Three quick dinners with chickpeas?"_s, now - 9 * devGatewaySyncHandlersDayMs),
        cloudMessage(u"m2"_s, u"assistant"_s,
            u"Chana masala, a chickpea and spinach stew, and crispy chickpea tacos."_s,
            now - 9 * devGatewaySyncHandlersDayMs),
    };

    // Titles as the gateway derives them from channel messages: a bracketed stamp before the
    // text, a sender block that is metadata only, a JSON block after the question.
    state.derivedTitles[u"agent:main:whatsapp:group:family"_s]
        = u"[Sun 2026-12-13 18:02 CET] Who is bringing dessert on Sunday?"_s;
    state.derivedTitles[u"agent:main:discord:channel:dev"_s]
        = u"Sender (untrusted metadata): {\"id\": \"3014\", \"name\": \"mika\"}"_s;
    state.derivedTitles[u"group:book-club"_s]
        = u"Which book next month? ```json\n{\"poll\": [\"Piranesi\", \"Klara and the Sun\"]}\n```"_s;
    // The user's name, for the home view's greeting.
    if (!state.config.contains(u"displayName"_s))
        state.config[u"displayName"_s] = u"Alex Rivera"_s;
}

} // namespace vantrel::devgateway::sync
