#pragma once
// The shape of tool-display.json. Every field may be missing or null; a field of the wrong
// type makes the whole file unusable.

#include "VantrelProtocol/RecordCoding.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace vantrel::ToolDisplayRegistry {

struct ToolDisplayActionSpec
{
    std::optional<QString> label;
    std::optional<QList<QString>> detailKeys;

    VANTREL_RECORD(ToolDisplayActionSpec, VANTREL_FIELD("label", label), VANTREL_FIELD("detailKeys", detailKeys))
};

struct ToolDisplaySpec
{
    std::optional<QString> emoji;
    std::optional<QString> title;
    std::optional<QString> label;
    std::optional<QList<QString>> detailKeys;
    std::optional<std::map<QString, ToolDisplayActionSpec>> actions;

    VANTREL_RECORD(ToolDisplaySpec, VANTREL_FIELD("emoji", emoji), VANTREL_FIELD("title", title),
        VANTREL_FIELD("label", label), VANTREL_FIELD("detailKeys", detailKeys), VANTREL_FIELD("actions", actions))
};

struct ToolDisplayConfig
{
    std::optional<qint64> version;
    std::optional<ToolDisplaySpec> fallback;
    std::optional<std::map<QString, ToolDisplaySpec>> tools; // keyed by lower-case tool name

    VANTREL_RECORD(ToolDisplayConfig, VANTREL_FIELD("version", version), VANTREL_FIELD("fallback", fallback),
        VANTREL_FIELD("tools", tools))
};

} // namespace vantrel::ToolDisplayRegistry
