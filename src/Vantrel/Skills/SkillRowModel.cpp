#include "Vantrel/Skills/SkillRowModel.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace vantrel {

QString rawValue(SkillsFilter filter)
{
    switch (filter) {
    case SkillsFilter::all:
        return QStringLiteral("all");
    case SkillsFilter::ready:
        return QStringLiteral("ready");
    case SkillsFilter::needsSetup:
        return QStringLiteral("needsSetup");
    case SkillsFilter::disabled:
        return QStringLiteral("disabled");
    }
    return {};
}

QString filterLabel(SkillsFilter filter)
{
    switch (filter) {
    case SkillsFilter::all:
        return QStringLiteral("All");
    case SkillsFilter::ready:
        return QStringLiteral("Ready");
    case SkillsFilter::needsSetup:
        return QStringLiteral("Needs Setup");
    case SkillsFilter::disabled:
        return QStringLiteral("Disabled");
    }
    return {};
}

bool filterKeeps(SkillsFilter filter, const SkillStatus &skill)
{
    switch (filter) {
    case SkillsFilter::all:
        return true;
    case SkillsFilter::ready:
        return !skill.disabled && skill.eligible;
    case SkillsFilter::needsSetup:
        return !skill.disabled && !skill.eligible;
    case SkillsFilter::disabled:
        return skill.disabled;
    }
    return false;
}

QList<SkillStatus> filteredSkills(const QList<SkillStatus> &skills, SkillsFilter filter)
{
    QList<SkillStatus> kept;
    for (const SkillStatus &skill : skills) {
        if (filterKeeps(filter, skill))
            kept.append(skill);
    }
    return kept;
}

QString EnvEditorState::title() const
{
    return isPrimary ? QStringLiteral("Set API Key") : QStringLiteral("Set Environment Variable");
}

bool EnvEditorState::canSave(const QString &value)
{
    return !value.trimmed().isEmpty();
}

namespace SkillRowModel {

QString sourceLabel(const QString &source)
{
    static const QHash<QString, QString> labels { { QStringLiteral("vantrel-bundled"), QStringLiteral("Bundled") },
        { QStringLiteral("vantrel-managed"), QStringLiteral("Managed") },
        { QStringLiteral("vantrel-workspace"), QStringLiteral("Workspace") },
        { QStringLiteral("vantrel-extra"), QStringLiteral("Extra") },
        { QStringLiteral("vantrel-plugin"), QStringLiteral("Plugin") } };
    return labels.value(source, source);
}

std::optional<QUrl> homepageUrl(const SkillStatus &skill)
{
    if (!skill.homepage)
        return std::nullopt;
    const QString trimmed = skill.homepage->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString emoji(const SkillStatus &skill)
{
    return skill.emoji.value_or(QStringLiteral("\u2728"));
}

QList<SkillInstallOption> installOptions(const SkillStatus &skill)
{
    if (skill.missing.bins.isEmpty())
        return {};
    QList<SkillInstallOption> offered;
    for (const SkillInstallOption &option : skill.install) {
        const bool provides = std::any_of(option.bins.begin(), option.bins.end(),
            [&](const QString &bin) { return skill.missing.bins.contains(bin); });
        if (option.bins.isEmpty() || provides)
            offered.append(option);
    }
    return offered;
}

QString formatConfigValue(const std::optional<protocol::AnyCodable> &value)
{
    if (!value)
        return {};
    if (value->isBool())
        return value->asBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value->isInteger())
        return QString::number(value->asInteger());
    if (value->isDouble()) {
        QString text = QString::number(value->asDouble(), 'g', QLocale::FloatingPointShortest);
        // A whole number keeps its decimal point: 2 reads as 2.0.
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
            text += QStringLiteral(".0");
        return text;
    }
    if (value->isString())
        return value->asString();
    return {};
}

bool isPrimaryEnv(const SkillStatus &skill, const QString &envKey)
{
    return skill.primaryEnv && *skill.primaryEnv == envKey;
}

QString envButtonTitle(const SkillStatus &skill, const QString &envKey)
{
    return isPrimaryEnv(skill, envKey) ? QStringLiteral("Set API Key") : QStringLiteral("Set ") + envKey;
}

bool toggleDisabled(const SkillStatus &skill, bool busy)
{
    return busy || !skill.missing.bins.isEmpty() || !skill.missing.env.isEmpty() || !skill.missing.config.isEmpty();
}

QList<SkillInstallButton> installButtons(ConnectionMode mode)
{
    const QString switchHint = QStringLiteral("Switches to Local mode to install on this computer.");
    switch (mode) {
    case ConnectionMode::remote:
        return { { QStringLiteral("Install on Gateway"), InstallTarget::gateway, true, QString() },
            { QStringLiteral("Install on This Computer"), InstallTarget::local, false, switchHint } };
    case ConnectionMode::local:
        return { { QStringLiteral("Install on This Computer"), InstallTarget::local, true, QString() } };
    case ConnectionMode::unconfigured:
    case ConnectionMode::cloud:
        break;
    }
    return { { QStringLiteral("Install on This Computer"), InstallTarget::local, true, switchHint } };
}

QStringList statusLines(const SkillStatus &skill)
{
    if (skill.disabled)
        return { QStringLiteral("Disabled in config") };
    QStringList lines;
    if (!skill.missing.bins.isEmpty() && installOptions(skill).isEmpty())
        lines.append(QStringLiteral("Missing binaries: ") + skill.missing.bins.join(QStringLiteral(", ")));
    if (!skill.missing.env.isEmpty())
        lines.append(QStringLiteral("Missing env: ") + skill.missing.env.join(QStringLiteral(", ")));
    if (!skill.missing.config.isEmpty())
        lines.append(QStringLiteral("Requires config: ") + skill.missing.config.join(QStringLiteral(", ")));
    return lines;
}

} // namespace SkillRowModel

} // namespace vantrel
