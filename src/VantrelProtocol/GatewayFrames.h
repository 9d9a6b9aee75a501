#pragma once
// The frames of the gateway protocol (version 3), the gateway's error shape and codes, and
// the payloads of the tick and shutdown events.

#include "RecordCoding.h"

#include <variant>

namespace vantrel::protocol {

constexpr int GATEWAY_PROTOCOL_VERSION = 3;

struct RequestFrame
{
    QString type;
    QString id;
    QString method;
    std::optional<AnyCodable> params;
    VANTREL_RECORD(RequestFrame, VANTREL_FIELD("type", type), VANTREL_FIELD("id", id), VANTREL_FIELD("method", method),
        VANTREL_FIELD("params", params))
};

struct ResponseFrame
{
    QString type;
    QString id;
    bool ok = false;
    std::optional<AnyCodable> payload;
    std::optional<AnyCodable::Object> error;
    VANTREL_RECORD(ResponseFrame, VANTREL_FIELD("type", type), VANTREL_FIELD("id", id), VANTREL_FIELD("ok", ok),
        VANTREL_FIELD("payload", payload), VANTREL_FIELD("error", error))
};

struct EventFrame
{
    QString type;
    QString event;
    std::optional<AnyCodable> payload;
    std::optional<qint64> seq;
    std::optional<AnyCodable::Object> stateversion;
    VANTREL_RECORD(EventFrame, VANTREL_FIELD("type", type), VANTREL_FIELD("event", event),
        VANTREL_FIELD("payload", payload), VANTREL_FIELD("seq", seq), VANTREL_FIELD("stateVersion", stateversion))
};

// A message of a kind this client does not know; kept whole so that it can be written back.
struct UnknownFrame
{
    QString type;
    AnyCodable::Object raw;
};

// One incoming message, told apart by its "type" key.
class GatewayFrame
{
public:
    using Value = std::variant<RequestFrame, ResponseFrame, EventFrame, UnknownFrame>;

    GatewayFrame(Value value)
        : m_value(std::move(value))
    {
    }

    static std::optional<GatewayFrame> fromJson(const AnyCodable &value, DecodingError *error = nullptr);
    static std::optional<GatewayFrame> fromJsonText(QByteArrayView text, DecodingError *error = nullptr);
    AnyCodable toJson() const;

    const Value &value() const { return m_value; }
    Value &value() { return m_value; }
    const RequestFrame *req() const { return std::get_if<RequestFrame>(&m_value); }
    const ResponseFrame *res() const { return std::get_if<ResponseFrame>(&m_value); }
    const EventFrame *event() const { return std::get_if<EventFrame>(&m_value); }
    const UnknownFrame *unknown() const { return std::get_if<UnknownFrame>(&m_value); }

private:
    Value m_value;
};

enum class ErrorCode { notLinked, notPaired, agentTimeout, invalidRequest, unavailable };

struct ErrorShape
{
    QString code;
    QString message;
    std::optional<AnyCodable> details;
    std::optional<bool> retryable;
    std::optional<qint64> retryafterms;
    VANTREL_RECORD(ErrorShape, VANTREL_FIELD("code", code), VANTREL_FIELD("message", message),
        VANTREL_FIELD("details", details), VANTREL_FIELD("retryable", retryable),
        VANTREL_FIELD("retryAfterMs", retryafterms))
};

struct TickEvent
{
    qint64 ts = 0;
    VANTREL_RECORD(TickEvent, VANTREL_FIELD("ts", ts))
};

struct ShutdownEvent
{
    QString reason;
    std::optional<qint64> restartexpectedms;
    VANTREL_RECORD(
        ShutdownEvent, VANTREL_FIELD("reason", reason), VANTREL_FIELD("restartExpectedMs", restartexpectedms))
};

} // namespace vantrel::protocol

VANTREL_STRING_ENUM(vantrel::protocol::ErrorCode, { vantrel::protocol::ErrorCode::notLinked, "NOT_LINKED" },
    { vantrel::protocol::ErrorCode::notPaired, "NOT_PAIRED" },
    { vantrel::protocol::ErrorCode::agentTimeout, "AGENT_TIMEOUT" },
    { vantrel::protocol::ErrorCode::invalidRequest, "INVALID_REQUEST" },
    { vantrel::protocol::ErrorCode::unavailable, "UNAVAILABLE" })
