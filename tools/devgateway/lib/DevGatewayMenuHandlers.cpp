#include "DevGatewayMenuHandlers.h"

#include <QDate>
#include <QDateTime>
#include <QUuid>

namespace vantrel::devgateway::menu {

using protocol::AnyCodable;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 minuteMs = 60'000;
constexpr qint64 hourMs = 60 * minuteMs;
constexpr qint64 dayMs = 24 * hourMs;

protocol::ErrorShape devGatewayMenuHandlersInvalid(const QString &message)
{
    return devGatewayError(u"INVALID_REQUEST"_s, message);
}

QString devGatewayMenuHandlersText(const AnyCodable &params, const QString &key)
{
    const AnyCodable *value = params.isObject() ? params.find(key) : nullptr;
    return value && value->isString() ? value->asString().trimmed() : QString();
}

AnyCodable message(const QString &role, const QString &text, qint64 ts)
{
    return AnyCodable(AnyCodable::Object { { u"role"_s, role },
        { u"content"_s,
            AnyCodable::Array { AnyCodable(AnyCodable::Object { { u"type"_s, u"text"_s }, { u"text"_s, text } }) } },
        { u"timestamp"_s, ts } });
}

AnyCodable::Object sessionFields(
    const QString &name, qint64 updatedAt, qint64 input, qint64 output, std::optional<QString> thinking = std::nullopt)
{
    AnyCodable::Object fields { { u"displayName"_s, name }, { u"updatedAt"_s, updatedAt },
        { u"sessionId"_s, QUuid::createUuid().toString(QUuid::WithoutBraces) }, { u"inputTokens"_s, input },
        { u"outputTokens"_s, output }, { u"totalTokens"_s, input + output },
        { u"model"_s, u"anthropic/claude-opus-4-6"_s }, { u"contextTokens"_s, qint64(200000) } };
    if (thinking)
        fields[u"thinkingLevel"_s] = *thinking;
    return fields;
}

// The session named by "key" (one with a transcript or settings), or the error to answer with.
std::variant<QString, protocol::ErrorShape> requireSession(
    const DevGatewayState &state, const AnyCodable &params, const QString &method)
{
    const QString key = devGatewayMenuHandlersText(params, u"key"_s);
    if (key.isEmpty())
        return devGatewayMenuHandlersInvalid(method + u" needs \"key\""_s);
    if (!state.chatHistories.count(key) && !state.sessionPatches.count(key))
        return devGatewayError(u"NOT_FOUND"_s, u"unknown session: "_s + key);
    return key;
}

AnyCodable window(const QString &label, double used, qint64 resetAt)
{
    return AnyCodable(
        AnyCodable::Object { { u"label"_s, label }, { u"usedPercent"_s, used }, { u"resetAt"_s, double(resetAt) } });
}

AnyCodable::Object totals(qint64 input, qint64 output, qint64 cacheRead, qint64 cacheWrite, double cost, qint64 missing)
{
    return AnyCodable::Object { { u"input"_s, input }, { u"output"_s, output }, { u"cacheRead"_s, cacheRead },
        { u"cacheWrite"_s, cacheWrite }, { u"totalTokens"_s, input + output + cacheRead + cacheWrite },
        { u"totalCost"_s, cost }, { u"missingCostEntries"_s, missing } };
}

AnyCodable node(const QString &id, const QString &name, const QString &platform, const QString &family,
    const QString &ip, const QStringList &caps, bool paired, bool connected)
{
    AnyCodable::Array capList;
    for (const QString &cap : caps)
        capList.push_back(cap);
    AnyCodable::Array commands;
    for (const QString &cap : caps)
        commands.push_back(cap + u".snapshot"_s);
    return AnyCodable(AnyCodable::Object { { u"nodeId"_s, id }, { u"displayName"_s, name }, { u"platform"_s, platform },
        { u"coreVersion"_s, u"2026.12.1"_s }, { u"uiVersion"_s, u"2026.12.3"_s }, { u"deviceFamily"_s, family },
        { u"remoteIp"_s, ip }, { u"caps"_s, std::move(capList) }, { u"commands"_s, std::move(commands) },
        { u"paired"_s, paired }, { u"connected"_s, connected } });
}

} // namespace

void seedSessions(DevGatewayState &state)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const AnyCodable mainValue = state.sessionDefaults[u"mainSessionKey"_s];
    const QString main = mainValue.isString() ? mainValue.asString() : u"agent:main:main"_s;
    state.sessionPatches[main] = sessionFields(u"Main"_s, now - 2 * minuteMs, 96'400, 21'300, u"low"_s);
    // Every kind, both flags, models of their own and fields left out, as real stores have them.
    auto family = sessionFields(u"Family group"_s, now - 25 * minuteMs, 41'200, 6'100);
    family[u"model"_s] = u"anthropic/claude-haiku-4-5"_s;
    family[u"provider"_s] = u"whatsapp"_s;
    family[u"subject"_s] = u"Family"_s;
    family[u"verboseLevel"_s] = u"on"_s;
    family[u"systemSent"_s] = true;
    state.sessionPatches[u"agent:main:whatsapp:group:family"_s] = family;
    auto dev = sessionFields(u"#dev"_s, now - 50 * minuteMs, 172'000, 18'000, u"high"_s);
    dev[u"model"_s] = u"openai/gpt-4o"_s;
    dev[u"provider"_s] = u"discord"_s;
    dev[u"room"_s] = u"#dev"_s;
    dev[u"space"_s] = u"Vantrel"_s;
    dev[u"abortedLastRun"_s] = true;
    state.sessionPatches[u"agent:main:discord:channel:dev"_s] = dev;
    // No name, model or session id of its own: shown by key, with the default model.
    auto digest = sessionFields(u"Daily digest"_s, now - 3 * hourMs, 8'200, 1'400);
    digest[u"displayName"_s] = AnyCodable();
    digest[u"model"_s] = AnyCodable();
    digest[u"sessionId"_s] = AnyCodable();
    state.sessionPatches[u"agent:main:cron:daily-digest"_s] = digest;
    auto club = sessionFields(u"Book club"_s, now - 5 * hourMs, 21'000, 4'000);
    club[u"contextTokens"_s] = qint64(32'000);
    club[u"model"_s] = u"google/gemini-2.5-pro"_s;
    state.sessionPatches[u"group:book-club"_s] = club;
    state.sessionPatches[u"global"_s] = sessionFields(u"Global"_s, now - 30 * hourMs, 3'000, 500);
    // A bucket the gateway could not place: no time, no tokens, nothing optional.
    state.sessionPatches[u"unknown"_s]
        = AnyCodable::Object { { u"updatedAt"_s, AnyCodable() }, { u"sessionId"_s, AnyCodable() } };

    const auto seedHistory = [&](const QString &key, QList<QPair<QString, QString>> lines, qint64 at) {
        auto &history = state.chatHistories[key];
        history.clear();
        for (const auto &[role, line] : lines)
            history.push_back(message(role, line, at += 1000));
    };
    seedHistory(main,
        { { u"user"_s, u"What's on my calendar tomorrow?"_s },
            { u"assistant"_s, u"Two meetings: design review at 10:00 and a call with Sam at 15:30."_s },
            { u"user"_s, u"Move the call to Thursday."_s },
            { u"assistant"_s, u"Done. The call with Sam is now Thursday at 15:30."_s } },
        now - 3 * minuteMs);
    seedHistory(u"agent:main:whatsapp:group:family"_s,
        { { u"user"_s, u"Who is bringing dessert on Sunday?"_s },
            { u"assistant"_s, u"Anna said she'll bake the apple cake."_s } },
        now - 26 * minuteMs);
    seedHistory(u"agent:main:discord:channel:dev"_s,
        { { u"user"_s, u"Summarise the failing CI jobs"_s },
            { u"assistant"_s, u"Two jobs fail: the linter (unused import) and one flaky network test."_s } },
        now - 51 * minuteMs);

    // The default model is named by provider, as real gateways name it.
    state.models.insert(state.models.begin(),
        AnyCodable(
            AnyCodable::Object { { u"id"_s, u"anthropic/claude-opus-4-6"_s }, { u"name"_s, u"Claude Opus 4.6"_s },
                { u"provider"_s, u"anthropic"_s }, { u"contextWindow"_s, qint64(200000) } }));
}

DevGatewayReply sessionsCompact(DevGatewayState &state, const AnyCodable &params)
{
    const auto found = requireSession(state, params, u"sessions.compact"_s);
    if (const auto *error = std::get_if<protocol::ErrorShape>(&found))
        return *error;
    const AnyCodable *maxLines = params.find(u"maxLines"_s);
    if (maxLines && (!maxLines->isInteger() || maxLines->asInteger() < 1))
        return devGatewayMenuHandlersInvalid(u"maxLines must be a positive integer"_s);
    const QString key = std::get<QString>(found);
    if (maxLines) {
        auto it = state.chatHistories.find(key);
        if (it != state.chatHistories.end() && it->second.size() > std::size_t(maxLines->asInteger()))
            it->second.erase(it->second.begin(), it->second.end() - qsizetype(maxLines->asInteger()));
    }
    return AnyCodable(AnyCodable::Object { { u"ok"_s, true }, { u"key"_s, key }, { u"compacted"_s, true } });
}

// Forgets a session; the main session and "global" stay.
DevGatewayReply sessionsDelete(DevGatewayState &state, const AnyCodable &params)
{
    const auto found = requireSession(state, params, u"sessions.delete"_s);
    if (const auto *error = std::get_if<protocol::ErrorShape>(&found))
        return *error;
    const QString key = std::get<QString>(found);
    const AnyCodable mainKey = state.sessionDefaults[u"mainSessionKey"_s];
    if (key == u"global"_s || key == u"main"_s || (mainKey.isString() && key == mainKey.asString()))
        return devGatewayMenuHandlersInvalid(u"cannot delete "_s + key);
    state.sessionPatches.erase(key);
    state.chatHistories.erase(key);
    return AnyCodable(AnyCodable::Object { { u"ok"_s, true }, { u"key"_s, key }, { u"deleted"_s, true } });
}

DevGatewayReply usageStatus(DevGatewayState &state, const AnyCodable &)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!state.usageStatus) {
        state.usageStatus = AnyCodable::Object { { u"updatedAt"_s, double(now) },
            { u"providers"_s,
                AnyCodable::Array {
                    AnyCodable(AnyCodable::Object { { u"provider"_s, u"anthropic"_s },
                        { u"displayName"_s, u"Claude"_s }, { u"plan"_s, u"Max"_s },
                        { u"windows"_s,
                            AnyCodable::Array { window(u"5h"_s, 42, now + 2 * hourMs + 10 * minuteMs),
                                window(u"Week"_s, 18, now + 4 * dayMs + 5 * hourMs) } } }),
                    AnyCodable(AnyCodable::Object { { u"provider"_s, u"openai"_s }, { u"displayName"_s, u"Codex"_s },
                        { u"plan"_s, u"Plus"_s },
                        { u"windows"_s, AnyCodable::Array { window(u"5h"_s, 12.5, now + 95 * minuteMs) } } }),
                    AnyCodable(AnyCodable::Object { { u"provider"_s, u"google"_s }, { u"displayName"_s, u"Gemini"_s },
                        { u"windows"_s, AnyCodable::Array { window(u"Day"_s, 71, now + 9 * hourMs) } } }),
                    AnyCodable(AnyCodable::Object { { u"provider"_s, u"mistral"_s }, { u"displayName"_s, u"Mistral"_s },
                        { u"plan"_s, u"Pro"_s },
                        { u"windows"_s,
                            AnyCodable::Array { window(u"Month"_s, 96.4, now + 12 * dayMs),
                                window(u"Day"_s, 30, now + 30 * minuteMs) } } }),
                    AnyCodable(AnyCodable::Object { { u"provider"_s, u"zai"_s }, { u"displayName"_s, u"z.ai"_s },
                        { u"windows"_s, AnyCodable::Array {} }, { u"error"_s, u"not signed in"_s } }),
                } } };
    }
    return AnyCodable(*state.usageStatus);
}

DevGatewayReply usageCost(DevGatewayState &state, const AnyCodable &)
{
    if (!state.usageCost) {
        // Thirty days of plausible, repeatable figures.
        const QDate today = QDate::currentDate();
        AnyCodable::Array daily;
        qint64 input = 0, output = 0, cacheRead = 0, cacheWrite = 0, missing = 0;
        double cost = 0;
        for (int i = 29; i >= 0; --i) {
            const int wave = (i * 7 + 3) % 11;
            const qint64 in = 40'000 + wave * 9'000, out = 8'000 + wave * 1'500, cr = 120'000 + wave * 20'000,
                         cw = 15'000;
            const double dayCost = (i % 6 == 5) ? 0.0 : 0.35 + wave * 0.41;
            // Some days used a model without a price list.
            const qint64 dayMissing = (i % 9 == 4) ? 2 : 0;
            missing += dayMissing;
            AnyCodable::Object day = totals(in, out, cr, cw, dayCost, dayMissing);
            day[u"date"_s] = today.addDays(-i).toString(u"yyyy-MM-dd"_s);
            daily.push_back(AnyCodable(std::move(day)));
            input += in, output += out, cacheRead += cr, cacheWrite += cw, cost += dayCost;
        }
        state.usageCost = AnyCodable::Object { { u"updatedAt"_s, double(QDateTime::currentMSecsSinceEpoch()) },
            { u"days"_s, qint64(30) }, { u"daily"_s, std::move(daily) },
            { u"totals"_s, totals(input, output, cacheRead, cacheWrite, cost, missing) } };
    }
    return AnyCodable(*state.usageCost);
}

DevGatewayReply nodeList(DevGatewayState &state, const AnyCodable &)
{
    if (!state.nodes) {
        state.nodes = AnyCodable::Array {
            node(u"mac-studio-7f3a"_s, u"Studio"_s, u"macos 15.2"_s, u"Mac"_s, u"192.0.2.10"_s,
                { u"canvas"_s, u"camera"_s, u"screen"_s, u"system"_s }, true, true),
            node(u"iphone-41c2"_s, u"Lena's iPhone"_s, u"ios 18.2"_s, u"iPhone"_s, u"192.0.2.23"_s,
                { u"camera"_s, u"location"_s }, true, true),
            node(u"pixel-8-09be"_s, u"Pixel 8"_s, u"android 15"_s, u"Android"_s, u"192.0.2.31"_s, { u"camera"_s },
                false, true),
            node(u"old-laptop-11aa"_s, u"Old laptop"_s, u"linux 6.1"_s, u"Linux"_s, u"192.0.2.44"_s, { u"system"_s },
                true, false),
        };
    }
    return AnyCodable(
        AnyCodable::Object { { u"ts"_s, double(QDateTime::currentMSecsSinceEpoch()) }, { u"nodes"_s, *state.nodes } });
}

} // namespace vantrel::devgateway::menu
