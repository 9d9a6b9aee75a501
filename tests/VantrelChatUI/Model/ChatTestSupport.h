#pragma once

#include "FakeChatTransport.h"
#include "TestSupport.h"

#include "VantrelChatUI/VantrelChatViewModel.h"
#include "VantrelProtocol/Json.h"

namespace vantrel::chat::test {

inline AnyCodable json(const char *text)
{
    auto value = protocol::Json::parse(QByteArrayView(text));
    return value ? *value : AnyCodable();
}

inline VantrelChatHistoryPayload history(const QString &sessionKey, std::initializer_list<const char *> messages,
    std::optional<QString> sessionId = std::nullopt, std::optional<QString> thinking = std::nullopt)
{
    VantrelChatHistoryPayload payload;
    payload.sessionKey = sessionKey;
    payload.sessionId = sessionId;
    payload.thinkingLevel = thinking;
    QList<AnyCodable> list;
    for (const char *message : messages)
        list.append(json(message));
    payload.messages = list;
    return payload;
}

inline VantrelChatTransportEvent chatEvent(std::optional<QString> runId, std::optional<QString> sessionKey,
    std::optional<QString> state, std::optional<QString> text = std::nullopt,
    std::optional<QString> errorMessage = std::nullopt)
{
    VantrelChatEventPayload payload;
    payload.runId = runId;
    payload.sessionKey = sessionKey;
    payload.state = state;
    payload.errorMessage = errorMessage;
    if (text) {
        AnyCodable::Object part { { QStringLiteral("type"), AnyCodable("text") },
            { QStringLiteral("text"), AnyCodable(*text) } };
        AnyCodable::Object message { { QStringLiteral("role"), AnyCodable("assistant") },
            { QStringLiteral("content"), AnyCodable(AnyCodable::Array { AnyCodable(part) }) } };
        payload.message = AnyCodable(message);
    }
    return VantrelChatTransportEvent::chat(payload);
}

inline VantrelChatTransportEvent agentEvent(
    const QString &runId, const QString &stream, const char *dataJson, std::optional<qint64> ts = std::nullopt)
{
    VantrelAgentEventPayload payload;
    payload.runId = runId;
    payload.stream = stream;
    payload.ts = ts;
    payload.data = json(dataJson).asObject();
    return VantrelChatTransportEvent::agent(payload);
}

inline VantrelChatModelChoice choice(const char *model, const char *name, const char *provider)
{
    return VantrelChatModelChoice { QString::fromUtf8(model), QString::fromUtf8(name), QString::fromUtf8(provider),
        std::nullopt };
}

// A view model over a fake transport, with a controllable clock and short intervals.
struct ChatHarness
{
    std::shared_ptr<FakeChatTransport> transport = std::make_shared<FakeChatTransport>();
    qint64 clock = 1'700'000'000'000;
    std::unique_ptr<VantrelChatViewModel> model;

    explicit ChatHarness(const QString &sessionKey = QStringLiteral("main"),
        std::optional<QString> thinking = std::nullopt, qint64 timeoutMs = 120000)
    {
        VantrelChatViewModel::Options options;
        options.pendingRunTimeoutMs = timeoutMs;
        options.readinessRetryDelayMs = 1;
        options.nowMs = [this] { return clock; };
        model = std::make_unique<VantrelChatViewModel>(sessionKey, transport, thinking, nullptr, options);
    }

    void bootstrap() { vantrel::test::runVoidTask(model->bootstrap()); }
};

} // namespace vantrel::chat::test
