#include "IconState.h"

namespace vantrel {

namespace {
struct ToolName
{
    ToolKind kind;
    const char *raw;
};
constexpr ToolName kToolNames[] = {
    { ToolKind::bash, "bash" },
    { ToolKind::read, "read" },
    { ToolKind::write, "write" },
    { ToolKind::edit, "edit" },
    { ToolKind::attach, "attach" },
    { ToolKind::other, "other" },
};

struct OverrideEntry
{
    IconOverrideSelection selection;
    const char *raw;
    const char *label;
    IconState::Case stateCase;
    ToolKind tool;
};
// Labels carry an en dash.
const OverrideEntry kOverrides[] = {
    { IconOverrideSelection::system, "system", "System (auto)", IconState::Case::idle, ToolKind::other },
    { IconOverrideSelection::idle, "idle", "Idle", IconState::Case::idle, ToolKind::other },
    { IconOverrideSelection::mainBash, "mainBash", "Working main \u2013 bash", IconState::Case::workingMain,
        ToolKind::bash },
    { IconOverrideSelection::mainRead, "mainRead", "Working main \u2013 read", IconState::Case::workingMain,
        ToolKind::read },
    { IconOverrideSelection::mainWrite, "mainWrite", "Working main \u2013 write", IconState::Case::workingMain,
        ToolKind::write },
    { IconOverrideSelection::mainEdit, "mainEdit", "Working main \u2013 edit", IconState::Case::workingMain,
        ToolKind::edit },
    { IconOverrideSelection::mainOther, "mainOther", "Working main \u2013 other", IconState::Case::workingMain,
        ToolKind::other },
    { IconOverrideSelection::otherBash, "otherBash", "Working other \u2013 bash", IconState::Case::workingOther,
        ToolKind::bash },
    { IconOverrideSelection::otherRead, "otherRead", "Working other \u2013 read", IconState::Case::workingOther,
        ToolKind::read },
    { IconOverrideSelection::otherWrite, "otherWrite", "Working other \u2013 write", IconState::Case::workingOther,
        ToolKind::write },
    { IconOverrideSelection::otherEdit, "otherEdit", "Working other \u2013 edit", IconState::Case::workingOther,
        ToolKind::edit },
    { IconOverrideSelection::otherOther, "otherOther", "Working other \u2013 other", IconState::Case::workingOther,
        ToolKind::other },
};

const OverrideEntry &entryOf(IconOverrideSelection selection)
{
    return kOverrides[int(selection)];
}
} // namespace

QString ToolKinds::rawValue(ToolKind kind)
{
    return QString::fromLatin1(kToolNames[int(kind)].raw);
}

std::optional<ToolKind> ToolKinds::fromRawValue(const QString &raw)
{
    for (const auto &entry : kToolNames) {
        if (raw == QLatin1String(entry.raw))
            return entry.kind;
    }
    return std::nullopt;
}

QString ActivityKind::badgeSymbolName() const
{
    if (!m_tool)
        return QStringLiteral("gearshape.fill");
    switch (*m_tool) {
    case ToolKind::bash:
        return QStringLiteral("chevron.left.slash.chevron.right");
    case ToolKind::read:
        return QStringLiteral("doc");
    case ToolKind::write:
        return QStringLiteral("pencil");
    case ToolKind::edit:
        return QStringLiteral("pencil.tip");
    case ToolKind::attach:
        return QStringLiteral("paperclip");
    case ToolKind::other:
        break;
    }
    return QStringLiteral("gearshape.fill");
}

protocol::AnyCodable ActivityKind::toJson() const
{
    using protocol::AnyCodable;
    if (!m_tool)
        return AnyCodable(AnyCodable::Object { { QStringLiteral("job"), AnyCodable(AnyCodable::Object {}) } });
    AnyCodable::Object inner { { QStringLiteral("_0"), AnyCodable(ToolKinds::rawValue(*m_tool)) } };
    return AnyCodable(AnyCodable::Object { { QStringLiteral("tool"), AnyCodable(std::move(inner)) } });
}

ActivityKind::DecodeResult ActivityKind::fromJson(const protocol::AnyCodable &json)
{
    if (!json.isObject())
        return { std::nullopt, QStringLiteral("Expected an object.") };
    const auto *tool = json.find(QStringLiteral("tool"));
    const auto *job = json.find(QStringLiteral("job"));
    if ((tool != nullptr) == (job != nullptr))
        return { std::nullopt, QStringLiteral("Invalid number of keys found, expected one.") };
    if (job) {
        if (!job->isObject())
            return { std::nullopt, QStringLiteral("Expected an object for \"job\".") };
        return { ActivityKind::job(), {} };
    }
    const auto *raw = tool->isObject() ? tool->find(QStringLiteral("_0")) : nullptr;
    const auto text = raw ? raw->stringValue() : std::nullopt;
    const auto kind = text ? ToolKinds::fromRawValue(*text) : std::nullopt;
    if (!kind)
        return { std::nullopt, QStringLiteral("Cannot read the tool kind.") };
    return { ActivityKind::tool(*kind), {} };
}

std::optional<ActivityKind> IconState::activity() const
{
    if (m_case == Case::idle)
        return std::nullopt;
    return m_kind;
}

QList<IconOverrideSelection> IconOverrideSelections::allCases()
{
    QList<IconOverrideSelection> all;
    for (const auto &entry : kOverrides)
        all.append(entry.selection);
    return all;
}

QString IconOverrideSelections::rawValue(IconOverrideSelection selection)
{
    return QString::fromLatin1(entryOf(selection).raw);
}

QString IconOverrideSelections::id(IconOverrideSelection selection)
{
    return rawValue(selection);
}

QString IconOverrideSelections::label(IconOverrideSelection selection)
{
    return QString::fromUtf8(entryOf(selection).label);
}

std::optional<IconOverrideSelection> IconOverrideSelections::fromRawValue(const QString &raw)
{
    for (const auto &entry : kOverrides) {
        if (raw == QLatin1String(entry.raw))
            return entry.selection;
    }
    return std::nullopt;
}

IconState IconOverrideSelections::toIconState(IconOverrideSelection selection)
{
    const auto &entry = entryOf(selection);
    switch (entry.stateCase) {
    case IconState::Case::workingMain:
        return IconState::workingMain(ActivityKind::tool(entry.tool));
    case IconState::Case::workingOther:
        return IconState::workingOther(ActivityKind::tool(entry.tool));
    default:
        return IconState::idle();
    }
}

IconState effectiveIconState(IconOverrideSelection override, const IconState &derived)
{
    if (override == IconOverrideSelection::system)
        return derived;
    const auto forced = IconOverrideSelections::toIconState(override);
    if (const auto kind = forced.activity())
        return IconState::overridden(*kind);
    return IconState::idle();
}

} // namespace vantrel
