#pragma once
// Reading, replacing, patching and applying the gateway's configuration, and its schema.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct ConfigGetParams
{
    VANTREL_EMPTY_RECORD(ConfigGetParams)
};

struct ConfigSetParams
{
    QString raw;
    std::optional<QString> basehash;
    VANTREL_RECORD(ConfigSetParams, VANTREL_FIELD("raw", raw), VANTREL_FIELD("baseHash", basehash))
};

struct ConfigApplyParams
{
    QString raw;
    std::optional<QString> basehash;
    std::optional<QString> sessionkey;
    std::optional<QString> note;
    std::optional<qint64> restartdelayms;
    VANTREL_RECORD(ConfigApplyParams, VANTREL_FIELD("raw", raw), VANTREL_FIELD("baseHash", basehash),
        VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("note", note),
        VANTREL_FIELD("restartDelayMs", restartdelayms))
};

struct ConfigPatchParams
{
    QString raw;
    std::optional<QString> basehash;
    std::optional<QString> sessionkey;
    std::optional<QString> note;
    std::optional<qint64> restartdelayms;
    VANTREL_RECORD(ConfigPatchParams, VANTREL_FIELD("raw", raw), VANTREL_FIELD("baseHash", basehash),
        VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("note", note),
        VANTREL_FIELD("restartDelayMs", restartdelayms))
};

struct ConfigSchemaParams
{
    VANTREL_EMPTY_RECORD(ConfigSchemaParams)
};

struct ConfigSchemaLookupParams
{
    QString path;
    VANTREL_RECORD(ConfigSchemaLookupParams, VANTREL_FIELD("path", path))
};

// Result of "config.schema": the whole schema and one display hint per configuration path.
struct ConfigSchemaResponse
{
    AnyCodable schema;
    AnyCodable::Object uihints;
    QString version;
    QString generatedat;
    VANTREL_RECORD(ConfigSchemaResponse, VANTREL_FIELD("schema", schema), VANTREL_FIELD("uiHints", uihints),
        VANTREL_FIELD("version", version), VANTREL_FIELD("generatedAt", generatedat))
};

struct ConfigSchemaLookupResult
{
    QString path;
    AnyCodable schema;
    std::optional<AnyCodable::Object> hint;
    std::optional<QString> hintpath;
    QList<AnyCodable::Object> children;
    VANTREL_RECORD(ConfigSchemaLookupResult, VANTREL_FIELD("path", path), VANTREL_FIELD("schema", schema),
        VANTREL_FIELD("hint", hint), VANTREL_FIELD("hintPath", hintpath), VANTREL_FIELD("children", children))
};

} // namespace vantrel::protocol
