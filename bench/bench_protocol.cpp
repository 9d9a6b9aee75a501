// Throughput of the protocol's JSON path: a hello with a large presence list decoded into
// and encoded from its records, and a chat-history-like payload of about 5 MB parsed into
// and serialized from AnyCodable. Qt's own reader is measured beside it for reference.

#include "VantrelProtocol/GatewayModels.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

using namespace vantrel::protocol;

namespace {

QByteArray makeHello(int presenceCount)
{
    AnyCodable::Array presence;
    presence.reserve(size_t(presenceCount));
    for (int i = 0; i < presenceCount; ++i) {
        AnyCodable::Object entry;
        entry.emplace(QStringLiteral("host"), AnyCodable(QStringLiteral("host-%1.local").arg(i)));
        entry.emplace(QStringLiteral("ip"), AnyCodable(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250)));
        entry.emplace(QStringLiteral("version"), AnyCodable("2026.12.1"));
        entry.emplace(QStringLiteral("platform"), AnyCodable("Linux 6.1.0"));
        entry.emplace(QStringLiteral("deviceFamily"), AnyCodable("Mac"));
        entry.emplace(QStringLiteral("mode"), AnyCodable(i % 3 == 0 ? "node" : "ui"));
        entry.emplace(QStringLiteral("lastInputSeconds"), AnyCodable(qint64(i * 7)));
        entry.emplace(QStringLiteral("reason"), AnyCodable("periodic"));
        entry.emplace(
            QStringLiteral("tags"), AnyCodable(AnyCodable::Array { AnyCodable("desktop"), AnyCodable("eu") }));
        entry.emplace(
            QStringLiteral("text"), AnyCodable(QStringLiteral("Instance \"%1\" \u00e9t\u00e9 \u2713").arg(i)));
        entry.emplace(QStringLiteral("ts"), AnyCodable(qint64(1765700000000) + i));
        entry.emplace(QStringLiteral("deviceId"), AnyCodable(QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('a'))));
        entry.emplace(QStringLiteral("roles"), AnyCodable(AnyCodable::Array { AnyCodable("operator") }));
        entry.emplace(QStringLiteral("scopes"),
            AnyCodable(AnyCodable::Array { AnyCodable("operator.read"), AnyCodable("operator.write") }));
        entry.emplace(QStringLiteral("instanceId"), AnyCodable(QStringLiteral("inst-%1").arg(i)));
        presence.emplace_back(std::move(entry));
    }
    const auto parse = [](const char *text) { return *Json::parse(QByteArrayView(text)); };
    AnyCodable::Object snapshot;
    snapshot.emplace(QStringLiteral("presence"), AnyCodable(std::move(presence)));
    snapshot.emplace(
        QStringLiteral("health"), parse(R"({"ok":true,"channels":{"whatsapp":{"linked":true}},"ms":12.5})"));
    snapshot.emplace(QStringLiteral("stateVersion"), parse(R"({"presence":12,"health":3})"));
    snapshot.emplace(QStringLiteral("uptimeMs"), AnyCodable(qint64(86400000)));
    snapshot.emplace(QStringLiteral("configPath"), AnyCodable("/home/u/.vantrel/vantrel.json"));
    snapshot.emplace(QStringLiteral("sessionDefaults"), parse(R"({"mainSessionKey":"main","defaultAgentId":"main"})"));
    AnyCodable::Object hello;
    hello.emplace(QStringLiteral("type"), AnyCodable("hello-ok"));
    hello.emplace(QStringLiteral("protocol"), AnyCodable(3));
    hello.emplace(QStringLiteral("server"), parse(R"({"version":"2026.12.1","host":"gw"})"));
    hello.emplace(QStringLiteral("features"), parse(R"({"methods":["health","chat.send"],"events":["tick"]})"));
    hello.emplace(QStringLiteral("snapshot"), AnyCodable(std::move(snapshot)));
    hello.emplace(QStringLiteral("policy"), parse(R"({"tickIntervalMs":30000,"maxPayload":16777216})"));
    return *Json::serialize(AnyCodable(std::move(hello)));
}

// Messages of a long conversation: prose with quotes, escapes and non-ASCII text, tool calls
// with nested arguments, usage figures with integers and fractions.
QByteArray makeChatHistory(qsizetype targetBytes)
{
    const QString prose
        = QStringLiteral("Here is the plan: first \"read\" the file, then run `make test`.\nLine two\twith a tab, "
                         "caf\u00e9, na\u00efve, \u65e5\u672c\u8a9e, and an emoji \U0001F600. Path C:\\\\tmp\\\\x. ");
    AnyCodable::Array messages;
    qsizetype approx = 0;
    for (qint64 i = 0; approx < targetBytes; ++i) {
        AnyCodable::Object message;
        const bool assistant = i % 2 == 1;
        message.emplace(QStringLiteral("role"), AnyCodable(assistant ? "assistant" : "user"));
        AnyCodable::Array content;
        AnyCodable::Object text;
        text.emplace(QStringLiteral("type"), AnyCodable("text"));
        text.emplace(QStringLiteral("text"), AnyCodable(prose.repeated(int(1 + i % 6))));
        content.emplace_back(std::move(text));
        if (assistant && i % 4 == 1) {
            AnyCodable::Object call;
            call.emplace(QStringLiteral("type"), AnyCodable("toolCall"));
            call.emplace(QStringLiteral("id"), AnyCodable(QStringLiteral("call_%1").arg(i)));
            call.emplace(QStringLiteral("name"), AnyCodable("exec"));
            call.emplace(QStringLiteral("arguments"),
                *Json::parse(R"({"command":["ls","-la","/tmp"],"timeoutMs":30000,"env":{"LANG":"C"}})"));
            content.emplace_back(std::move(call));
        }
        message.emplace(QStringLiteral("content"), AnyCodable(std::move(content)));
        message.emplace(QStringLiteral("timestamp"), AnyCodable(qint64(1765700000000) + i * 1000));
        if (assistant) {
            message.emplace(QStringLiteral("usage"),
                *Json::parse(R"({"input":1234,"output":567,"cacheRead":8901,"cost":0.01234})"));
            message.emplace(QStringLiteral("stopReason"), AnyCodable("stop"));
        }
        AnyCodable element(std::move(message));
        approx += Json::serialize(element)->size() + 1;
        messages.push_back(std::move(element));
    }
    AnyCodable::Object payload;
    payload.emplace(QStringLiteral("sessionKey"), AnyCodable("main"));
    payload.emplace(QStringLiteral("sessionId"), AnyCodable("3f2a9c1e-0b7d-4f59-9a51-6c2d8e4b7a10"));
    payload.emplace(QStringLiteral("messages"), AnyCodable(std::move(messages)));
    payload.emplace(QStringLiteral("thinkingLevel"), AnyCodable("low"));
    return *Json::serialize(AnyCodable(std::move(payload)));
}

const QByteArray &helloText()
{
    static const QByteArray text = makeHello(2000);
    return text;
}

const QByteArray &chatText()
{
    static const QByteArray text = makeChatHistory(5 * 1024 * 1024);
    return text;
}

void BM_HelloDecode(benchmark::State &state)
{
    const QByteArray &text = helloText();
    for (auto _ : state) {
        auto hello = decodeJson<HelloOk>(text);
        if (!hello || hello->snapshot.presence.size() != 2000)
            state.SkipWithError("hello did not decode");
        benchmark::DoNotOptimize(hello);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["bytes"] = double(text.size());
}

void BM_HelloEncode(benchmark::State &state)
{
    const QByteArray &text = helloText();
    const HelloOk hello = *decodeJson<HelloOk>(text);
    qsizetype written = 0;
    for (auto _ : state) {
        const QByteArray out = encodeJson(hello);
        written = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * written);
}

void BM_ChatHistoryParse(benchmark::State &state)
{
    const QByteArray &text = chatText();
    for (auto _ : state) {
        auto value = Json::parse(text);
        if (!value)
            state.SkipWithError("payload did not parse");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["bytes"] = double(text.size());
}

void BM_ChatHistorySerialize(benchmark::State &state)
{
    const QByteArray &text = chatText();
    const AnyCodable value = *Json::parse(text);
    for (auto _ : state) {
        auto out = Json::serialize(value);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Reference: Qt's reader on the same text (no exact 64-bit integers, no null/absent care).
void BM_ChatHistoryParseQJsonDocument(benchmark::State &state)
{
    const QByteArray &text = chatText();
    for (auto _ : state) {
        QJsonParseError error;
        auto document = QJsonDocument::fromJson(text, &error);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

BENCHMARK(BM_HelloDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelloEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatHistoryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatHistorySerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatHistoryParseQJsonDocument)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
