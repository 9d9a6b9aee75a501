#include "DevGatewayChatHandlers.h"

#include "DevGateway.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>

namespace vantrel::devgateway::chatdemo {

using protocol::AnyCodable;

namespace {

const AnyCodable *devGatewayChatHandlersParam(const AnyCodable &params, const char *key)
{
    return params.find(QString::fromUtf8(key));
}

// The trimmed text of a parameter; empty when absent, not a text or blank.
QString trimmedText(const AnyCodable &params, const char *key)
{
    const AnyCodable *value = devGatewayChatHandlersParam(params, key);
    return value && value->isString() ? value->asString().trimmed() : QString();
}

AnyCodable textPart(const QString &text)
{
    return AnyCodable(
        AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("text") }, { QStringLiteral("text"), text } });
}

AnyCodable message(const QString &role, AnyCodable::Array content, qint64 ts, AnyCodable::Object extra = {})
{
    AnyCodable::Object object { { QStringLiteral("role"), role }, { QStringLiteral("content"), std::move(content) },
        { QStringLiteral("timestamp"), ts } };
    for (auto &[key, value] : extra)
        object[key] = value;
    return AnyCodable(std::move(object));
}

AnyCodable textMessage(const QString &role, const QString &text, qint64 ts)
{
    return message(role, { textPart(text) }, ts);
}

// The steps of one streamed run, played by a timer.
struct StreamedRun
{
    QString runId;
    QString sessionKey;
    QString reply;
    bool failWithError = false;
    int step = 0;
    qint64 replyTimestamp = 0;
};

// The exchange joins the history when it is sent (clients reading the history during the run
// see it, as before); a run that ends early replaces the reply with what was streamed.
void settleReply(DevGatewayState &state, const StreamedRun &run, const QString &partial, const QString &stopReason)
{
    auto &history = state.chatHistories[run.sessionKey];
    for (auto it = history.end(); it != history.begin();) {
        --it;
        const AnyCodable *ts = it->find(QStringLiteral("timestamp"));
        const AnyCodable *role = it->find(QStringLiteral("role"));
        if (!ts || !ts->isInteger() || ts->asInteger() != run.replyTimestamp || !role || !role->isString()
            || role->asString() != u"assistant")
            continue;
        if (partial.isEmpty())
            history.erase(it);
        else
            *it = message(QStringLiteral("assistant"), { textPart(partial) }, run.replyTimestamp,
                { { QStringLiteral("stopReason"), stopReason } });
        return;
    }
}

void broadcastChat(DevGateway &gateway, const StreamedRun &run, const QString &phase, const QString &text,
    const std::optional<QString> &error = std::nullopt)
{
    AnyCodable::Object payload { { QStringLiteral("runId"), run.runId },
        { QStringLiteral("sessionKey"), run.sessionKey }, { QStringLiteral("state"), phase },
        { QStringLiteral("message"),
            textMessage(QStringLiteral("assistant"), text, QDateTime::currentMSecsSinceEpoch()) } };
    if (error)
        payload[QStringLiteral("errorMessage")] = *error;
    gateway.broadcastEvent(QStringLiteral("chat"), AnyCodable(std::move(payload)));
}

void broadcastTool(DevGateway &gateway, const StreamedRun &run, const QString &phase)
{
    AnyCodable::Object data { { QStringLiteral("phase"), phase }, { QStringLiteral("name"), QStringLiteral("read") },
        { QStringLiteral("toolCallId"), run.runId + QStringLiteral("-read") } };
    if (phase == u"start")
        data[QStringLiteral("args")]
            = AnyCodable::Object { { QStringLiteral("path"), QStringLiteral("notes/today.md") } };
    else
        data[QStringLiteral("result")] = QStringLiteral("# Today\n- design review 10:00");
    gateway.broadcastEvent(QStringLiteral("agent"),
        AnyCodable(AnyCodable::Object { { QStringLiteral("runId"), run.runId },
            { QStringLiteral("seq"), qint64(run.step) }, { QStringLiteral("stream"), QStringLiteral("tool") },
            { QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() }, { QStringLiteral("data"), data } }));
}

// Plays one step; false when the run has ended.
bool playStep(DevGatewayState &state, StreamedRun &run)
{
    DevGateway &gateway = *state.gateway;
    auto active = state.chatRuns.find(run.runId);
    if (active == state.chatRuns.end())
        return false;
    const int deltas = 4;
    const auto prefix = [&](int i) { return run.reply.left(int(run.reply.size() * i / deltas)); };
    if (active->second.aborted) {
        const QString partial = active->second.partial;
        settleReply(state, run, partial, QStringLiteral("aborted"));
        broadcastChat(gateway, run, QStringLiteral("aborted"), partial);
        state.chatRuns.erase(active);
        return false;
    }
    ++run.step;
    switch (run.step) {
    case 1:
        broadcastTool(gateway, run, QStringLiteral("start"));
        return true;
    case 2:
    case 3:
        active->second.partial = prefix(run.step - 1);
        broadcastChat(gateway, run, QStringLiteral("delta"), active->second.partial);
        return true;
    case 4:
        broadcastTool(gateway, run, QStringLiteral("result"));
        if (run.failWithError) {
            settleReply(state, run, active->second.partial, QStringLiteral("error"));
            broadcastChat(gateway, run, QStringLiteral("error"), active->second.partial,
                QStringLiteral("The model provider returned an error (overloaded); try again."));
            state.chatRuns.erase(active);
            return false;
        }
        return true;
    case 5:
        active->second.partial = prefix(3);
        broadcastChat(gateway, run, QStringLiteral("delta"), active->second.partial);
        return true;
    default:
        broadcastChat(gateway, run, QStringLiteral("delta"), run.reply);
        broadcastChat(gateway, run, QStringLiteral("final"), run.reply);
        state.chatRuns.erase(active);
        return false;
    }
}

void schedule(QPointer<DevGateway> gateway, std::shared_ptr<StreamedRun> run, int delayMs)
{
    QTimer::singleShot(delayMs, gateway, [gateway, run, delayMs] {
        if (!gateway)
            return;
        if (playStep(gateway->state(), *run))
            schedule(gateway, run, delayMs);
    });
}

QString replyFor(const QString &text)
{
    return QStringLiteral("echo: ") + text;
}

} // namespace

DevGatewayReply chatSend(DevGatewayState &state, const AnyCodable &params)
{
    const QString key = trimmedText(params, "sessionKey");
    if (key.isEmpty())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("chat.send needs \"sessionKey\""));
    const AnyCodable *text = devGatewayChatHandlersParam(params, "message");
    if (!text || !text->isString())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("chat.send needs \"message\""));
    if (text->asString().trimmed().startsWith(u"/fail"))
        return devGatewayError(QStringLiteral("UNAVAILABLE"), QStringLiteral("The agent is not connected; try again."));
    const QString runId = QStringLiteral("run-%1").arg(state.nextRun++);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    AnyCodable::Array content { textPart(text->asString()) };
    if (const AnyCodable *attachments = devGatewayChatHandlersParam(params, "attachments");
        attachments && attachments->isArray()) {
        for (const AnyCodable &attachment : attachments->asArray())
            content.push_back(attachment);
    }
    auto run = std::make_shared<StreamedRun>();
    run->runId = runId;
    run->sessionKey = key;
    run->reply = state.chatReplyText.value_or(replyFor(text->asString()));
    run->replyTimestamp = now;
    auto &history = state.chatHistories[key];
    history.push_back(message(QStringLiteral("user"), std::move(content), now));
    if (state.chatReplyAfterHistoryPolls)
        state.heldChatReplies[key]
            = { *state.chatReplyAfterHistoryPolls, textMessage(QStringLiteral("assistant"), run->reply, now) };
    else
        history.push_back(textMessage(QStringLiteral("assistant"), run->reply, now));
    run->failWithError = text->asString().trimmed().startsWith(u"/error");
    state.chatRuns[runId] = DevGatewayChatRun { key, QString(), false };
    if (state.gateway)
        schedule(QPointer<DevGateway>(state.gateway), run, state.chatStreamStepMs);
    return AnyCodable(AnyCodable::Object {
        { QStringLiteral("runId"), runId }, { QStringLiteral("status"), QStringLiteral("started") } });
}

DevGatewayReply chatAbort(DevGatewayState &state, const AnyCodable &params)
{
    const QString sessionKey = trimmedText(params, "sessionKey");
    if (sessionKey.isEmpty())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("chat.abort needs \"sessionKey\""));
    const AnyCodable *runId = devGatewayChatHandlersParam(params, "runId");
    AnyCodable::Array aborted;
    for (auto &[id, run] : state.chatRuns) {
        if (run.sessionKey != sessionKey || run.aborted)
            continue;
        if (runId && runId->isString() && runId->asString() != id)
            continue;
        run.aborted = true;
        aborted.push_back(id);
    }
    const bool any = !aborted.empty();
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true }, { QStringLiteral("aborted"), any },
        { QStringLiteral("runIds"), std::move(aborted) } });
}

namespace {

quint32 devGatewayChatHandlersCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void devGatewayChatHandlersAppendBigEndian(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

void devGatewayChatHandlersAppendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    devGatewayChatHandlersAppendBigEndian(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    out.append(typed);
    devGatewayChatHandlersAppendBigEndian(out, devGatewayChatHandlersCrc32(typed));
}

// A small landscape (sky, sun, two hills) as PNG, made without a GUI library.
QString demoImageBase64()
{
    const int width = 320;
    const int height = 200;
    QByteArray raw;
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append(char(0)); // no filter
        for (int x = 0; x < width; ++x) {
            const double t = double(y) / height;
            int r = int(90 + (250 - 90) * t);
            int g = int(160 + (200 - 160) * t);
            int b = int(230 + (150 - 230) * t);
            const double dx = x - 240;
            const double dy = y - 70;
            if (dx * dx + dy * dy < 28 * 28) {
                r = 255;
                g = 230;
                b = 120;
            }
            if (y > 200 - (90 - std::abs(x - 90)) * 1.0 && x < 180) {
                r = 60;
                g = 90;
                b = 70;
            }
            if (y > 200 - (105 - std::abs(x - 215)) * 1.0 && x > 110) {
                r = 80;
                g = 120;
                b = 90;
            }
            raw.append(char(r));
            raw.append(char(g));
            raw.append(char(b));
        }
    }
    QByteArray header;
    devGatewayChatHandlersAppendBigEndian(header, quint32(width));
    devGatewayChatHandlersAppendBigEndian(header, quint32(height));
    header.append(char(8)); // bit depth
    header.append(char(2)); // RGB
    header.append(char(0));
    header.append(char(0));
    header.append(char(0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    devGatewayChatHandlersAppendChunk(png, "IHDR", header);
    devGatewayChatHandlersAppendChunk(
        png, "IDAT", qCompress(raw).mid(4)); // qCompress prefixes the length to a zlib stream
    devGatewayChatHandlersAppendChunk(png, "IEND", QByteArray());
    return QString::fromLatin1(png.toBase64());
}

} // namespace

void seedChatDemo(DevGatewayState &state)
{
    const AnyCodable mainValue = state.sessionDefaults[QStringLiteral("mainSessionKey")];
    const QString main = mainValue.isString() ? mainValue.asString() : QStringLiteral("agent:main:main");
    qint64 at = QDateTime::currentMSecsSinceEpoch() - 60'000;
    auto &history = state.chatHistories[main];
    const auto next = [&at] { return at += 1000; };

    history.push_back(message(QStringLiteral("user"),
        { textPart(QStringLiteral("Here's the photo from the hike. Where was this?")),
            AnyCodable(AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("file") },
                { QStringLiteral("mimeType"), QStringLiteral("image/png") },
                { QStringLiteral("fileName"), QStringLiteral("hike.png") },
                { QStringLiteral("content"), demoImageBase64() } }) },
        next()));
    history.push_back(message(QStringLiteral("assistant"),
        { textPart(QStringLiteral("<think>The ridge line and the two peaks look like the Alpstein. Check the "
                                  "trip notes before answering.</think>Let me check your trip notes.")),
            AnyCodable(AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("tool_call") },
                { QStringLiteral("id"), QStringLiteral("call-demo-1") },
                { QStringLiteral("name"), QStringLiteral("read") },
                { QStringLiteral("arguments"),
                    AnyCodable::Object {
                        { QStringLiteral("path"), QStringLiteral("trips/2026-08-alpstein.md") } } } }) },
        next()));
    history.push_back(message(QStringLiteral("toolResult"),
        { textPart(QStringLiteral("# Alpstein, 14 August\nStart: Wasserauen 07:40\nSummit: Säntis 13:05\n"
                                  "Descent by cable car\nWeather: clear, 18 °C")) },
        next(),
        { { QStringLiteral("toolCallId"), QStringLiteral("call-demo-1") },
            { QStringLiteral("toolName"), QStringLiteral("read") } }));
    history.push_back(textMessage(QStringLiteral("assistant"),
        QStringLiteral("That's the **Säntis** ridge in the Alpstein, taken on your hike of 14 August. "
                       "You started in Wasserauen at 07:40 and reached the summit at 13:05.\n\n"
                       "- Distance: about 14 km\n- Ascent: 1,650 m\n\nWant a map of the route?"),
        next()));
    history.push_back(
        textMessage(QStringLiteral("user"), QStringLiteral("Yes, make me a small page with the stats."), next()));
    history.push_back(textMessage(QStringLiteral("assistant"),
        QStringLiteral(
            "Here is a small page with the hike's figures:\n\n```html\n<!DOCTYPE html>\n<html>\n<head>"
            "<title>Säntis hike</title>\n<style>body{font-family:sans-serif;background:#10151c;color:#e8eef5;"
            "padding:24px}div.card{border-radius:12px;background:#1c2530;padding:16px;margin:8px 0}</style>"
            "</head>\n<body>\n<h1>Säntis, 14 August</h1>\n<div class=\"card\">Distance: 14 km</div>\n"
            "<div class=\"card\">Ascent: 1,650 m</div>\n<div class=\"card\">Time: 5 h 25 min</div>\n"
            "</body>\n</html>\n```\nOpen it in your browser to print it."),
        next()));
}

} // namespace vantrel::devgateway::chatdemo
