#pragma once
// Chat history, send, abort and inject, the "chat" event, and the gateway's update run.

#include "RecordCoding.h"
#include "TimeoutLimit.h"

namespace vantrel::protocol {

struct ChatHistoryParams
{
    QString sessionkey;
    std::optional<qint64> limit;
    VANTREL_RECORD(ChatHistoryParams, VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("limit", limit))
};

struct ChatSendParams
{
    QString sessionkey;
    QString message;
    std::optional<QString> thinking;
    std::optional<bool> deliver;
    std::optional<QList<AnyCodable>> attachments;
    std::optional<qint64> timeoutms;
    std::optional<AnyCodable::Object> systeminputprovenance;
    std::optional<QString> systemprovenancereceipt;
    QString idempotencykey;
    VANTREL_RECORD(ChatSendParams, VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("message", message),
        VANTREL_FIELD("thinking", thinking), VANTREL_FIELD("deliver", deliver),
        VANTREL_FIELD("attachments", attachments), VANTREL_FIELD("timeoutMs", timeoutms),
        VANTREL_FIELD("systemInputProvenance", systeminputprovenance),
        VANTREL_FIELD("systemProvenanceReceipt", systemprovenancereceipt),
        VANTREL_FIELD("idempotencyKey", idempotencykey))
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

struct ChatAbortParams
{
    QString sessionkey;
    std::optional<QString> runid;
    VANTREL_RECORD(ChatAbortParams, VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("runId", runid))
};

struct ChatInjectParams
{
    QString sessionkey;
    QString message;
    std::optional<QString> label;
    VANTREL_RECORD(ChatInjectParams, VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("message", message),
        VANTREL_FIELD("label", label))
};

// Payload of the "chat" event.
struct ChatEvent
{
    QString runid;
    QString sessionkey;
    qint64 seq = 0;
    AnyCodable state; // "delta", "final", "aborted", "error", or what the gateway adds
    std::optional<AnyCodable> message;
    std::optional<QString> errormessage;
    std::optional<AnyCodable> usage;
    std::optional<QString> stopreason;
    VANTREL_RECORD(ChatEvent, VANTREL_FIELD("runId", runid), VANTREL_FIELD("sessionKey", sessionkey),
        VANTREL_FIELD("seq", seq), VANTREL_FIELD("state", state), VANTREL_FIELD("message", message),
        VANTREL_FIELD("errorMessage", errormessage), VANTREL_FIELD("usage", usage),
        VANTREL_FIELD("stopReason", stopreason))
};

struct UpdateRunParams
{
    std::optional<QString> sessionkey;
    std::optional<QString> note;
    std::optional<qint64> restartdelayms;
    std::optional<qint64> timeoutms;
    VANTREL_RECORD(UpdateRunParams, VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("note", note),
        VANTREL_FIELD("restartDelayMs", restartdelayms), VANTREL_FIELD("timeoutMs", timeoutms))
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

} // namespace vantrel::protocol
