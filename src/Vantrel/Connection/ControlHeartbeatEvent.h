#pragma once
// The gateway's heartbeat: pushed as "heartbeat" and answered by "last-heartbeat".

#include "VantrelProtocol/RecordCoding.h"

#include <QString>

#include <optional>

namespace vantrel {

struct ControlHeartbeatEvent
{
    double ts = 0;
    QString status;
    std::optional<QString> to;
    std::optional<QString> preview;
    std::optional<double> durationMs;
    std::optional<bool> hasMedia;
    std::optional<QString> reason;

    VANTREL_RECORD(ControlHeartbeatEvent, VANTREL_FIELD("ts", ts), VANTREL_FIELD("status", status),
        VANTREL_FIELD("to", to), VANTREL_FIELD("preview", preview), VANTREL_FIELD("durationMs", durationMs),
        VANTREL_FIELD("hasMedia", hasMedia), VANTREL_FIELD("reason", reason))
};

} // namespace vantrel
