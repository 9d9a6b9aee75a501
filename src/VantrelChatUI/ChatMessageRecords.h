#pragma once
// The chat module's typed view of one chat message and of the attachments that travel with
// a message.
//
// Error style of this module: synchronous parsers return std::optional (or a result value);
// coroutines report failure by throwing VantrelChatTransportError (see ChatTransport.h).

#include "VantrelProtocol/AnyCodable.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vantrel::chat {

using protocol::AnyCodable;

// One part of a message; every field optional, compared over all ten fields.
struct VantrelChatMessageContent
{
    std::optional<QString> type;
    std::optional<QString> text;
    std::optional<QString> thinking;
    std::optional<QString> thinkingSignature;
    std::optional<QString> mimeType;
    std::optional<QString> fileName;
    std::optional<AnyCodable> content;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<AnyCodable> arguments;

    static VantrelChatMessageContent textPart(const QString &text)
    {
        VantrelChatMessageContent part;
        part.type = QStringLiteral("text");
        part.text = text;
        return part;
    }

    friend bool operator==(const VantrelChatMessageContent &, const VantrelChatMessageContent &) = default;

    VANTREL_RECORD(VantrelChatMessageContent, VANTREL_FIELD("type", type), VANTREL_FIELD("text", text),
        VANTREL_FIELD("thinking", thinking), VANTREL_FIELD("thinkingSignature", thinkingSignature),
        VANTREL_FIELD("mimeType", mimeType), VANTREL_FIELD("fileName", fileName), VANTREL_FIELD("content", content),
        VANTREL_FIELD("id", id), VANTREL_FIELD("name", name), VANTREL_FIELD("arguments", arguments))
};

struct VantrelChatUsageCost
{
    std::optional<double> input;
    std::optional<double> output;
    std::optional<double> cacheRead;
    std::optional<double> cacheWrite;
    std::optional<double> total;

    friend bool operator==(const VantrelChatUsageCost &, const VantrelChatUsageCost &) = default;

    VANTREL_RECORD(VantrelChatUsageCost, VANTREL_FIELD("input", input), VANTREL_FIELD("output", output),
        VANTREL_FIELD("cacheRead", cacheRead), VANTREL_FIELD("cacheWrite", cacheWrite), VANTREL_FIELD("total", total))
};

// Token counts of one message. The total is read from "total", else from "totalTokens".
struct VantrelChatUsage
{
    std::optional<qint64> input;
    std::optional<qint64> output;
    std::optional<qint64> cacheRead;
    std::optional<qint64> cacheWrite;
    std::optional<VantrelChatUsageCost> cost;
    std::optional<qint64> total;

    friend bool operator==(const VantrelChatUsage &, const VantrelChatUsage &) = default;

    static std::optional<VantrelChatUsage> fromJson(const AnyCodable &value);
    AnyCodable toJson() const;
};

// One chat message. Identity is the local `id` only; the wire forms are tolerant where the
// gateway's transcripts differ (content as string or parts, snake_case tool keys).
struct VantrelChatMessage
{
    QUuid id = QUuid::createUuid();
    QString role;
    QList<VantrelChatMessageContent> content;
    std::optional<double> timestamp;
    std::optional<QString> toolCallId;
    std::optional<QString> toolName;
    std::optional<VantrelChatUsage> usage;
    std::optional<QString> stopReason;

    // Fails (absent) when the value is not a message; a fresh id is given on success.
    static std::optional<VantrelChatMessage> fromJson(const AnyCodable &value);
    AnyCodable toJson() const;
};

// One file as it travels with "chat.send".
struct VantrelChatAttachmentPayload
{
    QString type;
    QString mimeType;
    QString fileName;
    QString content; // standard base64, padded, no line breaks

    friend bool operator==(const VantrelChatAttachmentPayload &, const VantrelChatAttachmentPayload &) = default;

    VANTREL_RECORD(VantrelChatAttachmentPayload, VANTREL_FIELD("type", type), VANTREL_FIELD("mimeType", mimeType),
        VANTREL_FIELD("fileName", fileName), VANTREL_FIELD("content", content))
};

// A file or image in the composer, not yet sent. Never encoded.
struct VantrelPendingAttachment
{
    QUuid id = QUuid::createUuid();
    std::optional<QUrl> url;
    QByteArray data;
    QString fileName;
    QString mimeType;
    QString type = QStringLiteral("file");
    std::optional<QImage> preview;
};

} // namespace vantrel::chat
