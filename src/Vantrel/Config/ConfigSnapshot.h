#pragma once
// The gateway's answer to "config.get". Only hash and config are used by the store; the
// other members are decoded so that a full answer reads cleanly.

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

struct ConfigSnapshotIssue
{
    QString path;
    QString message;
    VANTREL_RECORD(ConfigSnapshotIssue, VANTREL_FIELD("path", path), VANTREL_FIELD("message", message))
};

struct ConfigSnapshot
{
    std::optional<QString> path;
    std::optional<bool> exists;
    std::optional<QString> raw;
    std::optional<QString> hash;
    std::optional<protocol::AnyCodable> parsed;
    std::optional<bool> valid;
    std::optional<protocol::AnyCodable::Object> config;
    std::optional<QList<ConfigSnapshotIssue>> issues;
    VANTREL_RECORD(ConfigSnapshot, VANTREL_FIELD("path", path), VANTREL_FIELD("exists", exists),
        VANTREL_FIELD("raw", raw), VANTREL_FIELD("hash", hash), VANTREL_FIELD("parsed", parsed),
        VANTREL_FIELD("valid", valid), VANTREL_FIELD("config", config), VANTREL_FIELD("issues", issues))
};

} // namespace vantrel
