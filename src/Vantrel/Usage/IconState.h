#pragma once
// What the status icon shows: idle, or a kind of work on the main session, another session,
// or a look forced by the debug override.
//
// Errors in the status item's logic are values (std::optional or a small result record);
// nothing here throws.

#include "VantrelProtocol/AnyCodable.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vantrel {

enum class ToolKind { bash, read, write, edit, attach, other };

namespace ToolKinds {
QString rawValue(ToolKind kind);
// Exact raw values only; "shell" and any other text give nothing.
std::optional<ToolKind> fromRawValue(const QString &raw);
} // namespace ToolKinds

// A running job, or a running tool call of one kind.
class ActivityKind
{
public:
    static ActivityKind job() { return ActivityKind(); }
    static ActivityKind tool(ToolKind kind) { return ActivityKind(kind); }

    // The glyph drawn in the icon's badge for this kind of work.
    QString badgeSymbolName() const;

    // Keyed form: {"tool":{"_0":"bash"}} or {"job":{}}.
    protocol::AnyCodable toJson() const;
    struct DecodeResult;
    static DecodeResult fromJson(const protocol::AnyCodable &json);

    friend bool operator==(const ActivityKind &, const ActivityKind &) = default;

private:
    ActivityKind() = default;
    explicit ActivityKind(ToolKind kind)
        : m_tool(kind)
    {
    }
    std::optional<ToolKind> m_tool;
};

struct ActivityKind::DecodeResult
{
    std::optional<ActivityKind> value;
    QString error; // set when value is absent
};

enum class SessionRole { main, other };

class IconState
{
public:
    enum class Case { idle, workingMain, workingOther, overridden };

    static IconState idle() { return IconState(Case::idle, ActivityKind::job()); }
    static IconState workingMain(ActivityKind kind) { return IconState(Case::workingMain, kind); }
    static IconState workingOther(ActivityKind kind) { return IconState(Case::workingOther, kind); }
    static IconState overridden(ActivityKind kind) { return IconState(Case::overridden, kind); }

    Case stateCase() const { return m_case; }
    bool isIdle() const { return m_case == Case::idle; }
    // The kind of work; absent while idle.
    std::optional<ActivityKind> activity() const;

    friend bool operator==(const IconState &a, const IconState &b)
    {
        return a.m_case == b.m_case && (a.m_case == Case::idle || a.m_kind == b.m_kind);
    }

private:
    IconState(Case c, ActivityKind k)
        : m_case(c)
        , m_kind(k)
    {
    }
    Case m_case;
    ActivityKind m_kind;
};

// The debug choice that forces a look on the icon; "system" means no override.
enum class IconOverrideSelection {
    system,
    idle,
    mainBash,
    mainRead,
    mainWrite,
    mainEdit,
    mainOther,
    otherBash,
    otherRead,
    otherWrite,
    otherEdit,
    otherOther,
};

namespace IconOverrideSelections {
QList<IconOverrideSelection> allCases();
QString rawValue(IconOverrideSelection selection);
QString id(IconOverrideSelection selection); // same as the raw value
QString label(IconOverrideSelection selection);
std::optional<IconOverrideSelection> fromRawValue(const QString &raw);
IconState toIconState(IconOverrideSelection selection); // never overridden
} // namespace IconOverrideSelections

// The state the status item shows: a working override drops its main/other distinction.
IconState effectiveIconState(IconOverrideSelection override, const IconState &derived);

} // namespace vantrel
