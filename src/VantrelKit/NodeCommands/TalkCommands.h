#pragma once
// The talk family (push-to-talk on a node). Vocabulary only: this app serves none of it.

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

enum class VantrelTalkCommand { pttStart, pttStop, pttCancel, pttOnce };

struct VantrelTalkPTTStartPayload
{
    QString captureId;
    friend bool operator==(const VantrelTalkPTTStartPayload &, const VantrelTalkPTTStartPayload &) = default;
    VANTREL_RECORD(VantrelTalkPTTStartPayload, VANTREL_FIELD("captureId", captureId))
};

struct VantrelTalkPTTStopPayload
{
    QString captureId;
    std::optional<QString> transcript;
    QString status;
    friend bool operator==(const VantrelTalkPTTStopPayload &, const VantrelTalkPTTStopPayload &) = default;
    VANTREL_RECORD(VantrelTalkPTTStopPayload, VANTREL_FIELD("captureId", captureId),
        VANTREL_FIELD("transcript", transcript), VANTREL_FIELD("status", status))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelTalkCommand, { vantrel::VantrelTalkCommand::pttStart, "talk.ptt.start" },
    { vantrel::VantrelTalkCommand::pttStop, "talk.ptt.stop" },
    { vantrel::VantrelTalkCommand::pttCancel, "talk.ptt.cancel" },
    { vantrel::VantrelTalkCommand::pttOnce, "talk.ptt.once" })
