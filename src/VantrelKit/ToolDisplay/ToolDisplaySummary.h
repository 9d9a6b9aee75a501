#pragma once

#include <QString>

#include <optional>

namespace vantrel {

// One tool call as a short line: emoji, label and the most telling argument.
struct ToolDisplaySummary
{
    QString name;
    QString emoji;
    QString title;
    QString label;
    std::optional<QString> verb;
    std::optional<QString> detail;

    // Verb and detail (each when present and not empty) joined by " · ".
    std::optional<QString> detailLine() const;
    // "<emoji> <label>", then ": <detailLine>" when there is one.
    QString summaryLine() const;

    friend bool operator==(const ToolDisplaySummary &, const ToolDisplaySummary &) = default;
};

} // namespace vantrel
