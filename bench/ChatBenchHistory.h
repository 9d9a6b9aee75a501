// A 5,000-message chat history (Markdown, tool calls, attachments) and a transport that
// answers with it at once, for the chat benchmarks.
#pragma once

#include "VantrelChatUI/VantrelChatTransport.h"

#include <QCoro/QCoroTask>

namespace vantrel::chat::bench {

using vantrel::protocol::AnyCodable;

constexpr int messageCount = 5000;

inline AnyCodable textPart(const QString &text)
{
    return AnyCodable(AnyCodable::Object {
        { QStringLiteral("type"), AnyCodable("text") }, { QStringLiteral("text"), AnyCodable(text) } });
}

inline QList<AnyCodable> makeHistory()
{
    const QString tinyPng = QStringLiteral(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    QList<AnyCodable> history;
    history.reserve(messageCount);
    for (int i = 0; i < messageCount; ++i) {
        AnyCodable::Object message;
        message.emplace(QStringLiteral("timestamp"), AnyCodable(qint64(1'700'000'000'000LL + i * 1000)));
        AnyCodable::Array content;
        switch (i % 5) {
        case 0:
            message.emplace(QStringLiteral("role"), AnyCodable("user"));
            content.push_back(textPart(QStringLiteral("[Telegram Ann 2024-05-01 10:%1] Question %2 about **Markdown**\n"
                                                      "[message_id: %2]\nSender (untrusted metadata):\n```json\n"
                                                      "{\"id\":%2}\n```\nplease")
                                           .arg(i % 60, 2, 10, QLatin1Char('0'))
                                           .arg(i)));
            break;
        case 1:
            message.emplace(QStringLiteral("role"), AnyCodable("assistant"));
            content.push_back(
                textPart(QStringLiteral("# Answer %1\n\n<think>plan it</think>Here is a list:\n\n- one\n- "
                                        "`two`\n- [three](https://example.com/%1)\n\n```cpp\nint x = %1;\n```\n\n"
                                        "| a | b |\n|---|---|\n| 1 | 2 |\n")
                             .arg(i)));
            break;
        case 2: {
            message.emplace(QStringLiteral("role"), AnyCodable("assistant"));
            AnyCodable::Object call { { QStringLiteral("type"), AnyCodable("tool_call") },
                { QStringLiteral("id"), AnyCodable(QStringLiteral("call-%1").arg(i)) },
                { QStringLiteral("name"), AnyCodable("bash") },
                { QStringLiteral("arguments"),
                    AnyCodable(AnyCodable::Object { { QStringLiteral("command"), AnyCodable("ls -la") } }) } };
            content.push_back(AnyCodable(call));
            break;
        }
        case 3:
            message.emplace(QStringLiteral("role"), AnyCodable("toolResult"));
            message.emplace(QStringLiteral("toolCallId"), AnyCodable(QStringLiteral("call-%1").arg(i - 1)));
            message.emplace(QStringLiteral("toolName"), AnyCodable("bash"));
            content.push_back(textPart(QStringLiteral("{\"ok\": true, \"output\": \"total %1\"}").arg(i)));
            break;
        default: {
            message.emplace(QStringLiteral("role"), AnyCodable("user"));
            content.push_back(
                textPart(QStringLiteral("See this ![shot](data:image/png;base64,%1) and file").arg(tinyPng)));
            AnyCodable::Object file { { QStringLiteral("type"), AnyCodable("file") },
                { QStringLiteral("mimeType"), AnyCodable("application/pdf") },
                { QStringLiteral("fileName"), AnyCodable(QStringLiteral("doc-%1.pdf").arg(i)) },
                { QStringLiteral("content"), AnyCodable(QString(2048, QLatin1Char('A'))) } };
            content.push_back(AnyCodable(file));
            break;
        }
        }
        message.emplace(QStringLiteral("content"), AnyCodable(std::move(content)));
        history.append(AnyCodable(std::move(message)));
    }
    return history;
}

class HistoryTransport : public VantrelChatTransport
{
public:
    QList<AnyCodable> messages = makeHistory();

    QCoro::Task<VantrelChatHistoryPayload> requestHistory(QString sessionKey) override
    {
        VantrelChatHistoryPayload payload;
        payload.sessionKey = sessionKey;
        payload.messages = messages;
        co_return payload;
    }
    QCoro::Task<VantrelChatSendResponse> sendMessage(
        QString, QString, QString, QString idempotencyKey, QList<VantrelChatAttachmentPayload>) override
    {
        co_return VantrelChatSendResponse { idempotencyKey, QStringLiteral("ok") };
    }
    QCoro::Task<bool> requestHealth(int) override { co_return true; }
    std::unique_ptr<VantrelChatEventStream> events() override { return std::make_unique<VantrelChatEventStream>(); }
};

} // namespace vantrel::chat::bench
