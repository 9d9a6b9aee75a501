#pragma once
// What the Skills tab and one skill's row show and offer, derived from a skill's status
// record, its busy mark and the app's connection mode: the filter, the source tag, the
// homepage, the install options worth offering and their buttons, the status lines, the
// configuration values, the environment buttons, and the environment editor's request.
// Plain functions; the views only lay these out.

#include "Vantrel/Skills/SkillsModels.h"
#include "Vantrel/Skills/SkillsSettingsModel.h"
#include "Vantrel/Support/ConnectionMode.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace vantrel {

enum class SkillsFilter { all, ready, needsSetup, disabled };
inline constexpr SkillsFilter allSkillsFilters[]
    = { SkillsFilter::all, SkillsFilter::ready, SkillsFilter::needsSetup, SkillsFilter::disabled };
QString rawValue(SkillsFilter filter);
QString filterLabel(SkillsFilter filter);
bool filterKeeps(SkillsFilter filter, const SkillStatus &skill);
QList<SkillStatus> filteredSkills(const QList<SkillStatus> &skills, SkillsFilter filter);

// One environment-editor request; its identity is "<skillKey>::<envKey>".
struct EnvEditorState
{
    QString skillKey;
    QString skillName;
    QString envKey;
    bool isPrimary = false;
    QString id() const { return skillKey + QStringLiteral("::") + envKey; }
    // "Set API Key" or "Set Environment Variable".
    QString title() const;
    // Save is offered only for text that is not blank; the value is sent as typed.
    static bool canSave(const QString &value);
};

struct SkillInstallButton
{
    QString title;
    InstallTarget target = InstallTarget::local;
    bool prominent = false;
    QString help;
};

namespace SkillRowModel {

// "Bundled", "Managed", "Workspace", "Extra", "Plugin"; any other source as it is.
QString sourceLabel(const QString &source);
// The trimmed homepage as an http or https address with a host; nothing otherwise.
std::optional<QUrl> homepageUrl(const SkillStatus &skill);
// The emoji, or a sparkle when the record has none (an empty one stays empty).
QString emoji(const SkillStatus &skill);
// The options worth offering: none without missing executables; else those that list no
// executable or at least one of the missing ones, in order.
QList<SkillInstallOption> installOptions(const SkillStatus &skill);
QString formatConfigValue(const std::optional<protocol::AnyCodable> &value);
bool isPrimaryEnv(const SkillStatus &skill, const QString &envKey);
// "Set API Key" for the primary key, else "Set <key>".
QString envButtonTitle(const SkillStatus &skill, const QString &envKey);
// The enable switch is shown without install options and is disabled while busy or while
// any requirement is missing.
bool toggleDisabled(const SkillStatus &skill, bool busy);
// The buttons of one offered option in this connection mode, left to right.
QList<SkillInstallButton> installButtons(ConnectionMode mode);
// The status block: "Disabled in config", or the missing lines that apply, or nothing.
QStringList statusLines(const SkillStatus &skill);

} // namespace SkillRowModel

} // namespace vantrel
