#pragma once
// The codes of a node command's failure, coded as their raw strings.

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

enum class VantrelNodeErrorCode { notPaired, unauthorized, backgroundUnavailable, invalidRequest, unavailable };

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelNodeErrorCode, { vantrel::VantrelNodeErrorCode::notPaired, "NOT_PAIRED" },
    { vantrel::VantrelNodeErrorCode::unauthorized, "UNAUTHORIZED" },
    { vantrel::VantrelNodeErrorCode::backgroundUnavailable, "NODE_BACKGROUND_UNAVAILABLE" },
    { vantrel::VantrelNodeErrorCode::invalidRequest, "INVALID_REQUEST" },
    { vantrel::VantrelNodeErrorCode::unavailable, "UNAVAILABLE" })
