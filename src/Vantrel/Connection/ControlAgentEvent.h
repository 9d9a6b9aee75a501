#pragma once
// An "agent" event as the control channel reads it: one step of an agent run.

#include "VantrelProtocol/AnyCodable.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QString>

#include <optional>

namespace vantrel {

struct ControlAgentEvent
{
    QString runId;
    qint64 seq = 0;
    QString stream; // "job", "tool", or a stream nobody here routes
    double ts = 0;
    protocol::AnyCodable::Object data;
    std::optional<QString> summary;

    // For lists: run id and sequence number.
    QString id() const { return runId + QLatin1Char('-') + QString::number(seq); }

    VANTREL_RECORD(ControlAgentEvent, VANTREL_FIELD("runId", runId), VANTREL_FIELD("seq", seq),
        VANTREL_FIELD("stream", stream), VANTREL_FIELD("ts", ts), VANTREL_FIELD("data", data),
        VANTREL_FIELD("summary", summary))
};

} // namespace vantrel
