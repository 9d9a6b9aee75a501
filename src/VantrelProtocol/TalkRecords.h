#pragma once
// Talk mode: its state on the gateway and the gateway's talk configuration.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct TalkModeParams
{
    bool enabled = false;
    std::optional<QString> phase; // "idle", "listening", "thinking", "speaking", "paused"
    VANTREL_RECORD(TalkModeParams, VANTREL_FIELD("enabled", enabled), VANTREL_FIELD("phase", phase))
};

struct TalkConfigParams
{
    std::optional<bool> includesecrets;
    VANTREL_RECORD(TalkConfigParams, VANTREL_FIELD("includeSecrets", includesecrets))
};

struct TalkConfigResult
{
    AnyCodable::Object config;
    VANTREL_RECORD(TalkConfigResult, VANTREL_FIELD("config", config))
};

} // namespace vantrel::protocol
