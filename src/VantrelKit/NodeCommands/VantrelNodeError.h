#pragma once
// The coded failure of a node command, as carried in an invoke response. It is also thrown
// by command handlers; the message is the text the gateway and the user see, by convention
// "MESSAGE_CODE: short text" ("INVALID_REQUEST: unknown command").

#include "VantrelNodeErrorCode.h"

namespace vantrel {

struct VantrelNodeError
{
    VantrelNodeError() = default;
    VantrelNodeError(VantrelNodeErrorCode code, QString message, std::optional<bool> retryable = std::nullopt,
        std::optional<qint64> retryAfterMs = std::nullopt)
        : code(code)
        , message(std::move(message))
        , retryable(retryable)
        , retryAfterMs(retryAfterMs)
    {
    }

    VantrelNodeErrorCode code = VantrelNodeErrorCode::unavailable;
    QString message;
    std::optional<bool> retryable;
    std::optional<qint64> retryAfterMs;
    VANTREL_RECORD(VantrelNodeError, VANTREL_FIELD("code", code), VANTREL_FIELD("message", message),
        VANTREL_FIELD("retryable", retryable), VANTREL_FIELD("retryAfterMs", retryAfterMs))

    friend bool operator==(const VantrelNodeError &, const VantrelNodeError &) = default;
};

} // namespace vantrel
