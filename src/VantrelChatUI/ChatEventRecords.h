#pragma once
// Records of the chat protocol other than the message itself: pushed "chat" and "agent"
// events, the results of "chat.history", "chat.send", "health" and "sessions.preview", and the
// running tool call a chat surface shows while a run streams.

#include "ChatMessageRecords.h"

namespace vantrel::chat {

struct VantrelChatEventPayload
{
    std::optional<QString> runId;
    std::optional<QString> sessionKey;
    std::optional<QString> state; // "delta", "final", "aborted" or "error"
    std::optional<AnyCodable> message;
    std::optional<QString> errorMessage;

    VANTREL_RECORD(VantrelChatEventPayload, VANTREL_FIELD("runId", runId), VANTREL_FIELD("sessionKey", sessionKey),
        VANTREL_FIELD("state", state), VANTREL_FIELD("message", message), VANTREL_FIELD("errorMessage", errorMessage))
};

struct VantrelAgentEventPayload
{
    QString runId;
    std::optional<qint64> seq;
    QString stream;
    std::optional<qint64> ts;
    AnyCodable::Object data;

    // "<runId>-<seq>", with -1 for an absent seq.
    QString id() const { return runId + QLatin1Char('-') + QString::number(seq.value_or(-1)); }

    VANTREL_RECORD(VantrelAgentEventPayload, VANTREL_FIELD("runId", runId), VANTREL_FIELD("seq", seq),
        VANTREL_FIELD("stream", stream), VANTREL_FIELD("ts", ts), VANTREL_FIELD("data", data))
};

// A tool call that started and has not returned yet in the current run.
struct VantrelChatPendingToolCall
{
    QString toolCallId;
    QString name;
    std::optional<AnyCodable> args;
    std::optional<double> startedAt; // milliseconds since 1970
    std::optional<bool> isError;

    const QString &id() const { return toolCallId; }
    friend bool operator==(const VantrelChatPendingToolCall &, const VantrelChatPendingToolCall &) = default;
};

struct VantrelChatHistoryPayload
{
    QString sessionKey;
    std::optional<QString> sessionId;
    std::optional<QList<AnyCodable>> messages; // free-form so one bad entry cannot fail the history
    std::optional<QString> thinkingLevel;

    VANTREL_RECORD(VantrelChatHistoryPayload, VANTREL_FIELD("sessionKey", sessionKey),
        VANTREL_FIELD("sessionId", sessionId), VANTREL_FIELD("messages", messages),
        VANTREL_FIELD("thinkingLevel", thinkingLevel))
};

struct VantrelChatSendResponse
{
    QString runId;
    QString status;

    VANTREL_RECORD(VantrelChatSendResponse, VANTREL_FIELD("runId", runId), VANTREL_FIELD("status", status))
};

struct VantrelGatewayHealthOK
{
    std::optional<bool> ok; // absent reads as healthy

    bool isHealthy() const { return ok.value_or(true); }

    VANTREL_RECORD(VantrelGatewayHealthOK, VANTREL_FIELD("ok", ok))
};

struct VantrelSessionPreviewItem
{
    QString role;
    QString text;

    friend bool operator==(const VantrelSessionPreviewItem &, const VantrelSessionPreviewItem &) = default;

    VANTREL_RECORD(VantrelSessionPreviewItem, VANTREL_FIELD("role", role), VANTREL_FIELD("text", text))
};

struct VantrelSessionPreviewEntry
{
    QString key;
    QString status;
    QList<VantrelSessionPreviewItem> items;

    VANTREL_RECORD(VantrelSessionPreviewEntry, VANTREL_FIELD("key", key), VANTREL_FIELD("status", status),
        VANTREL_FIELD("items", items))
};

struct VantrelSessionsPreviewPayload
{
    qint64 ts = 0;
    QList<VantrelSessionPreviewEntry> previews;

    VANTREL_RECORD(VantrelSessionsPreviewPayload, VANTREL_FIELD("ts", ts), VANTREL_FIELD("previews", previews))
};

} // namespace vantrel::chat
