#include "ChatMessageRecords.h"

namespace vantrel::chat {

using protocol::decode;
using protocol::encode;

namespace {

// A member under `key`: absent and null give nullopt in `out`; a wrong kind fails.
template<typename T> bool readOptional(const AnyCodable::Object &object, const char *key, std::optional<T> &out)
{
    out.reset();
    const auto it = object.find(QString::fromUtf8(key));
    if (it == object.end() || it->second.isNull())
        return true;
    auto value = decode<T>(it->second);
    if (!value)
        return false;
    out = std::move(*value);
    return true;
}

bool present(const AnyCodable::Object &object, const char *key)
{
    const auto it = object.find(QString::fromUtf8(key));
    return it != object.end() && !it->second.isNull();
}

// camelCase wins over the snake_case spelling that older transcripts use.
bool readWithFallback(
    const AnyCodable::Object &object, const char *key, const char *fallback, std::optional<QString> &out)
{
    if (present(object, key))
        return readOptional(object, key, out);
    return readOptional(object, fallback, out);
}

template<typename T> void writeOptional(AnyCodable::Object &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object.insert_or_assign(QString::fromUtf8(key), encode(*value));
}

} // namespace

std::optional<VantrelChatUsage> VantrelChatUsage::fromJson(const AnyCodable &value)
{
    if (!value.isObject())
        return std::nullopt;
    const auto &object = value.asObject();
    VantrelChatUsage usage;
    if (!readOptional(object, "input", usage.input) || !readOptional(object, "output", usage.output)
        || !readOptional(object, "cacheRead", usage.cacheRead) || !readOptional(object, "cacheWrite", usage.cacheWrite)
        || !readOptional(object, "cost", usage.cost))
        return std::nullopt;
    if (present(object, "total")) {
        if (!readOptional(object, "total", usage.total))
            return std::nullopt;
    } else if (!readOptional(object, "totalTokens", usage.total)) {
        return std::nullopt;
    }
    return usage;
}

AnyCodable VantrelChatUsage::toJson() const
{
    AnyCodable::Object object;
    writeOptional(object, "input", input);
    writeOptional(object, "output", output);
    writeOptional(object, "cacheRead", cacheRead);
    writeOptional(object, "cacheWrite", cacheWrite);
    writeOptional(object, "cost", cost);
    writeOptional(object, "total", total);
    return AnyCodable(std::move(object));
}

std::optional<VantrelChatMessage> VantrelChatMessage::fromJson(const AnyCodable &value)
{
    if (!value.isObject())
        return std::nullopt;
    const auto &object = value.asObject();
    VantrelChatMessage message;
    const AnyCodable *role = value.find(QStringLiteral("role"));
    if (!role || !role->isString())
        return std::nullopt;
    message.role = role->asString();
    if (!readOptional(object, "timestamp", message.timestamp)
        || !readWithFallback(object, "toolCallId", "tool_call_id", message.toolCallId)
        || !readWithFallback(object, "toolName", "tool_name", message.toolName)
        || !readOptional(object, "stopReason", message.stopReason))
        return std::nullopt;
    if (present(object, "usage")) {
        auto usage = VantrelChatUsage::fromJson(*value.find(QStringLiteral("usage")));
        if (!usage)
            return std::nullopt;
        message.usage = std::move(usage);
    }
    // Content never fails the message: parts, else a bare string, else nothing.
    if (const AnyCodable *content = value.find(QStringLiteral("content"))) {
        if (content->isArray()) {
            if (auto parts = decode<QList<VantrelChatMessageContent>>(*content))
                message.content = std::move(*parts);
        } else if (content->isString()) {
            message.content = { VantrelChatMessageContent::textPart(content->asString()) };
        }
    }
    return message;
}

AnyCodable VantrelChatMessage::toJson() const
{
    AnyCodable::Object object;
    object.insert_or_assign(QStringLiteral("role"), AnyCodable(role));
    object.insert_or_assign(QStringLiteral("content"), encode(content));
    writeOptional(object, "timestamp", timestamp);
    writeOptional(object, "toolCallId", toolCallId);
    writeOptional(object, "toolName", toolName);
    if (usage)
        object.insert_or_assign(QStringLiteral("usage"), usage->toJson());
    writeOptional(object, "stopReason", stopReason);
    return AnyCodable(std::move(object));
}

} // namespace vantrel::chat
