#pragma once
// One entry of the connected-instances list: an app, node or device in the gateway's presence
// table, this machine's local stand-in, or the gateway itself as its health probe saw it.

#include "VantrelProtocol/RecordCoding.h"

#include <QString>

#include <optional>

namespace vantrel {

struct InstanceInfo
{
    QString id;
    std::optional<QString> host;
    std::optional<QString> ip;
    std::optional<QString> version;
    std::optional<QString> platform;
    std::optional<QString> deviceFamily;
    std::optional<QString> modelIdentifier;
    std::optional<qint64> lastInputSeconds;
    std::optional<QString> mode; // "local", "remote", ...; "health" for the probe's gateway entry
    std::optional<QString> reason;
    QString text;
    double ts = 0; // milliseconds since 1970

    friend bool operator==(const InstanceInfo &, const InstanceInfo &) = default;

    VANTREL_RECORD(InstanceInfo, VANTREL_FIELD("id", id), VANTREL_FIELD("host", host), VANTREL_FIELD("ip", ip),
        VANTREL_FIELD("version", version), VANTREL_FIELD("platform", platform),
        VANTREL_FIELD("deviceFamily", deviceFamily), VANTREL_FIELD("modelIdentifier", modelIdentifier),
        VANTREL_FIELD("lastInputSeconds", lastInputSeconds), VANTREL_FIELD("mode", mode),
        VANTREL_FIELD("reason", reason), VANTREL_FIELD("text", text), VANTREL_FIELD("ts", ts))
};

} // namespace vantrel
