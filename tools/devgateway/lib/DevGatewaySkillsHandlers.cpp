#include "DevGatewaySkillsHandlers.h"

#include "DevGateway.h"
#include "VantrelProtocol/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace vantrel::devgateway::skills {

using protocol::AnyCodable;

namespace {

const char reportJson[] = R"json({
  "workspaceDir": "~/.vantrel/workspace",
  "managedSkillsDir": "~/.vantrel/skills",
  "skills": [
    {"name": "web-search", "description": "Search the web and read result pages.", "source": "vantrel-bundled",
     "filePath": "/opt/vantrel/skills/web-search/SKILL.md", "baseDir": "/opt/vantrel/skills/web-search",
     "skillKey": "web-search", "emoji": "\ud83d\udd0e", "homepage": "https://search.example.com/docs",
     "always": false, "disabled": true, "eligible": true,
     "requirements": {"bins": [], "env": [], "config": []}, "missing": {"bins": [], "env": [], "config": []},
     "configChecks": [], "install": []},
    {"name": "apple-reminders", "description": "List, add and complete reminders from the agent.",
     "source": "vantrel-bundled", "filePath": "/opt/vantrel/skills/apple-reminders/SKILL.md",
     "baseDir": "/opt/vantrel/skills/apple-reminders", "skillKey": "apple-reminders", "emoji": "\u23f0",
     "always": false, "disabled": false, "eligible": false,
     "requirements": {"bins": ["remindctl"], "env": [], "config": []},
     "missing": {"bins": ["remindctl"], "env": [], "config": []}, "configChecks": [],
     "install": [{"id": "brew-remindctl", "kind": "brew", "label": "Install remindctl (brew)", "bins": ["remindctl"]}]},
    {"name": "apple-notes", "description": "Read and write notes through the memo command.",
     "source": "vantrel-bundled", "filePath": "/opt/vantrel/skills/apple-notes/SKILL.md",
     "baseDir": "/opt/vantrel/skills/apple-notes", "skillKey": "apple-notes", "emoji": "\ud83d\udcdd",
     "always": false, "disabled": false, "eligible": false,
     "requirements": {"bins": ["memo"], "env": [], "config": []},
     "missing": {"bins": ["memo"], "env": [], "config": []}, "configChecks": [],
     "install": [{"id": "brew-memo", "kind": "brew", "label": "Install memo (brew)", "bins": ["memo"]}]},
    {"name": "github", "description": "Work with issues, pull requests and CI runs through git and gh.",
     "source": "vantrel-bundled", "filePath": "/opt/vantrel/skills/github/SKILL.md",
     "baseDir": "/opt/vantrel/skills/github", "skillKey": "github", "emoji": "\ud83d\udc19",
     "homepage": "https://cli.github.com", "always": false, "disabled": false, "eligible": true,
     "requirements": {"bins": ["git", "gh"], "env": [], "config": []},
     "missing": {"bins": [], "env": [], "config": []}, "configChecks": [],
     "install": [{"id": "brew-gh", "kind": "brew", "label": "Install GitHub CLI (brew)", "bins": ["gh"]}]},
    {"name": "weather", "description": "Current weather and forecasts, no key needed.", "source": "vantrel-bundled",
     "filePath": "/opt/vantrel/skills/weather/SKILL.md", "baseDir": "/opt/vantrel/skills/weather",
     "skillKey": "weather", "emoji": "\u2600\ufe0f", "homepage": "  https://wttr.in  ",
     "always": false, "disabled": false, "eligible": true,
     "requirements": {"bins": ["curl"], "env": [], "config": []}, "missing": {"bins": [], "env": [], "config": []},
     "configChecks": [], "install": []},
    {"name": "openai-image-gen", "description": "Generate images from a prompt and save them to the workspace.",
     "source": "vantrel-managed", "filePath": "~/.vantrel/skills/openai-image-gen/SKILL.md",
     "baseDir": "~/.vantrel/skills/openai-image-gen", "skillKey": "openai-image-gen", "primaryEnv": "OPENAI_API_KEY",
     "emoji": "\ud83c\udfa8", "homepage": "https://platform.openai.com/docs",
     "always": false, "disabled": false, "eligible": false,
     "requirements": {"bins": ["python3"], "env": ["OPENAI_API_KEY"], "config": []},
     "missing": {"bins": [], "env": ["OPENAI_API_KEY"], "config": []}, "configChecks": [], "install": []},
    {"name": "notion", "description": "Search and edit pages in a Notion workspace.", "source": "vantrel-managed",
     "filePath": "~/.vantrel/skills/notion/SKILL.md", "baseDir": "~/.vantrel/skills/notion", "skillKey": "notion",
     "primaryEnv": "NOTION_API_KEY", "always": false, "disabled": false, "eligible": false,
     "requirements": {"bins": [], "env": ["NOTION_API_KEY", "NOTION_WORKSPACE"], "config": []},
     "missing": {"bins": [], "env": ["NOTION_API_KEY", "NOTION_WORKSPACE"], "config": []},
     "configChecks": [], "install": []},
    {"name": "spotify-player", "description": "Play, pause and queue music from the terminal.",
     "source": "vantrel-extra", "filePath": "/srv/skills/spotify-player/SKILL.md",
     "baseDir": "/srv/skills/spotify-player", "skillKey": "spotify-player", "emoji": "\ud83c\udfb5",
     "homepage": "https://github.com/aome510/spotify-player", "always": false, "disabled": false, "eligible": false,
     "requirements": {"bins": ["spogo", "spotify_player"], "env": [], "config": []},
     "missing": {"bins": ["spogo", "spotify_player"], "env": [], "config": []}, "configChecks": [],
     "install": [
       {"id": "brew-spogo", "kind": "brew", "label": "Install spogo (brew)", "bins": ["spogo"]},
       {"id": "cargo-spotify-player", "kind": "cargo", "label": "Install spotify_player (cargo)", "bins": ["spotify_player"]},
       {"id": "brew-yt", "kind": "brew", "label": "Install yt-dlp (brew)", "bins": ["yt-dlp"]}]},
    {"name": "voice-call", "description": "Place and answer phone calls through the voice plugin.",
     "source": "vantrel-plugin", "filePath": "~/.vantrel/plugins/voice/skills/voice-call/SKILL.md",
     "baseDir": "~/.vantrel/plugins/voice/skills/voice-call", "skillKey": "voice-call", "emoji": "\ud83d\udcde",
     "always": false, "disabled": false, "eligible": false,
     "requirements": {"bins": [], "env": [], "config": ["plugins.entries.voice-call.enabled"]},
     "missing": {"bins": [], "env": [], "config": ["plugins.entries.voice-call.enabled"]},
     "configChecks": [{"path": "plugins.entries.voice-call.enabled", "value": false, "satisfied": false},
                      {"path": "plugins.entries.voice-call.maxMinutes", "value": 15, "satisfied": true}],
     "install": []},
    {"name": "tmux", "description": "Drive interactive terminal programs in a tmux session.", "source": "vantrel-extra",
     "filePath": "/srv/skills/tmux/SKILL.md", "baseDir": "/srv/skills/tmux", "skillKey": "tmux",
     "always": false, "disabled": false, "eligible": true,
     "requirements": {"bins": ["tmux"], "env": [], "config": ["tools.exec.enabled"]},
     "missing": {"bins": [], "env": [], "config": []},
     "configChecks": [{"path": "tools.exec.enabled", "value": true, "satisfied": true},
                      {"path": "tools.exec.timeoutSec", "value": 2.5, "satisfied": true}],
     "install": []},
    {"name": "summarize", "description": "Summarize long documents, pages and transcripts into short notes.",
     "source": "vantrel-workspace", "filePath": "~/.vantrel/workspace/skills/summarize/SKILL.md",
     "baseDir": "~/.vantrel/workspace/skills/summarize", "skillKey": "summarize", "emoji": "\ud83e\uddfe",
     "homepage": "summarize.example", "always": false, "disabled": true, "eligible": true,
     "requirements": {"bins": [], "env": [], "config": []}, "missing": {"bins": [], "env": [], "config": []},
     "configChecks": [], "install": []},
    {"name": "slack", "description": "Read channels and post messages to Slack.", "source": "vantrel-bundled",
     "filePath": "/opt/vantrel/skills/slack/SKILL.md", "baseDir": "/opt/vantrel/skills/slack", "skillKey": "slack",
     "primaryEnv": "SLACK_BOT_TOKEN", "emoji": "\ud83d\udcac", "always": false, "disabled": true, "eligible": false,
     "requirements": {"bins": [], "env": ["SLACK_BOT_TOKEN"], "config": []},
     "missing": {"bins": [], "env": ["SLACK_BOT_TOKEN"], "config": []}, "configChecks": [], "install": []}
  ]
})json";

// The gateway's own skills report, edited as a QJsonObject; converted without a trip through text.
QJsonObject toJson(const AnyCodable::Object &object)
{
    return QJsonObject::fromVariantMap(AnyCodable(object).foundationValue().toMap());
}

AnyCodable::Object fromJson(const QJsonObject &object)
{
    const auto value = protocol::Json::parse(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return value && value->isObject() ? value->asObject() : AnyCodable::Object {};
}

AnyCodable::Object &report(DevGatewayState &state)
{
    if (!state.skillsStatus)
        state.skillsStatus = defaultReport();
    return *state.skillsStatus;
}

QJsonArray without(const QJsonArray &list, const QStringList &drop)
{
    QJsonArray kept;
    for (const QJsonValue &value : list) {
        if (!drop.contains(value.toString()))
            kept.append(value);
    }
    return kept;
}

// Applies `change` to the skill whose `field` equals `value`; false when there is none.
bool changeSkill(DevGatewayState &state, const QString &field, const QString &value,
    const std::function<void(QJsonObject &)> &change)
{
    QJsonObject root = toJson(report(state));
    QJsonArray skills = root.value(QStringLiteral("skills")).toArray();
    for (qsizetype i = 0; i < skills.size(); ++i) {
        QJsonObject skill = skills.at(i).toObject();
        if (skill.value(field).toString() != value)
            continue;
        change(skill);
        const QJsonObject missing = skill.value(QStringLiteral("missing")).toObject();
        skill.insert(QStringLiteral("eligible"),
            missing.value(QStringLiteral("bins")).toArray().isEmpty()
                && missing.value(QStringLiteral("env")).toArray().isEmpty()
                && missing.value(QStringLiteral("config")).toArray().isEmpty());
        skills.replace(i, skill);
        root.insert(QStringLiteral("skills"), skills);
        state.skillsStatus = fromJson(root);
        return true;
    }
    return false;
}

void markEnvSet(QJsonObject &skill, const QStringList &keys)
{
    QJsonObject missing = skill.value(QStringLiteral("missing")).toObject();
    missing.insert(QStringLiteral("env"), without(missing.value(QStringLiteral("env")).toArray(), keys));
    skill.insert(QStringLiteral("missing"), missing);
}

std::optional<QJsonObject> findSkill(DevGatewayState &state, const QString &field, const QString &value)
{
    const QJsonObject root = toJson(report(state));
    for (const QJsonValue &entry : root.value(QStringLiteral("skills")).toArray()) {
        if (entry.toObject().value(field).toString() == value)
            return entry.toObject();
    }
    return std::nullopt;
}

} // namespace

AnyCodable::Object defaultReport()
{
    return protocol::Json::parse(QByteArrayView(reportJson))->asObject();
}

DevGatewayReply skillsStatus(DevGatewayState &state, const AnyCodable &)
{
    return AnyCodable(report(state));
}

DevGatewayReply skillsUpdate(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *key = params.find(QStringLiteral("skillKey"));
    if (!key || !key->isString() || key->asString().trimmed().isEmpty())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("skills.update needs \"skillKey\""));
    const QString skillKey = key->asString();
    const std::optional<QJsonObject> skill = findSkill(state, QStringLiteral("skillKey"), skillKey);
    if (!skill)
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("unknown skill: ") + skillKey);
    const AnyCodable *enabled = params.find(QStringLiteral("enabled"));
    const AnyCodable *apiKey = params.find(QStringLiteral("apiKey"));
    const AnyCodable *env = params.find(QStringLiteral("env"));
    if ((enabled && !enabled->isBool()) || (apiKey && !apiKey->isString()) || (env && !env->isObject()))
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("skills.update: invalid parameters"));
    QStringList setKeys;
    if (apiKey) {
        const QString primary = skill->value(QStringLiteral("primaryEnv")).toString();
        if (primary.isEmpty())
            return devGatewayError(
                QStringLiteral("INVALID_REQUEST"), skillKey + QStringLiteral(" has no API key variable"));
        if (!apiKey->asString().trimmed().isEmpty())
            setKeys.append(primary);
    }
    if (env) {
        for (const auto &[name, value] : env->asObject()) {
            if (!value.isString())
                return devGatewayError(
                    QStringLiteral("INVALID_REQUEST"), QStringLiteral("skills.update: env values must be strings"));
            if (!value.asString().trimmed().isEmpty())
                setKeys.append(name);
        }
    }
    changeSkill(state, QStringLiteral("skillKey"), skillKey, [&](QJsonObject &entry) {
        if (enabled)
            entry.insert(QStringLiteral("disabled"), !enabled->asBool());
        if (!setKeys.isEmpty())
            markEnvSet(entry, setKeys);
    });
    const std::optional<QJsonObject> after = findSkill(state, QStringLiteral("skillKey"), skillKey);
    AnyCodable::Object config { { QStringLiteral("enabled"),
        !(after && after->value(QStringLiteral("disabled")).toBool()) } };
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true }, { QStringLiteral("skillKey"), skillKey },
        { QStringLiteral("config"), config } });
}

DevGatewayReply skillsInstall(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *nameValue = params.find(QStringLiteral("name"));
    if (!nameValue || !nameValue->isString() || nameValue->asString().trimmed().isEmpty())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("skills.install needs \"name\""));
    const QString name = nameValue->asString();
    const AnyCodable *idValue = params.find(QStringLiteral("installId"));
    const QString installId = idValue && idValue->isString() ? idValue->asString() : QString();
    const std::optional<QJsonObject> skill = findSkill(state, QStringLiteral("name"), name);
    if (!skill)
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("unknown skill: ") + name);
    std::optional<QJsonObject> option;
    for (const QJsonValue &entry : skill->value(QStringLiteral("install")).toArray()) {
        if (entry.toObject().value(QStringLiteral("id")).toString() == installId)
            option = entry.toObject();
    }
    if (!option)
        return AnyCodable(AnyCodable::Object {
            { QStringLiteral("ok"), false }, { QStringLiteral("message"), QStringLiteral("Unknown install option") } });
    QStringList bins;
    for (const QJsonValue &bin : option->value(QStringLiteral("bins")).toArray())
        bins.append(bin.toString());
    const int delay = state.skillsInstallDelayMs;
    if (state.failingInstallIds.contains(installId)) {
        if (DevGateway *gateway = state.gateway)
            gateway->setReplyDelay(QStringLiteral("skills.install"), delay);
        return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), false },
            { QStringLiteral("message"), QStringLiteral("Install failed (exit 1)") },
            { QStringLiteral("stdout"),
                QStringLiteral("==> Fetching ") + bins.join(QLatin1Char(' ')) + QLatin1Char('\n') },
            { QStringLiteral("stderr"),
                QStringLiteral("Error: ") + bins.join(QLatin1Char(' ')) + QStringLiteral(": no bottle available\n") },
            { QStringLiteral("code"), qint64(1) } });
    }
    // The executables arrive when the install is done.
    const auto install = [&state, name, bins] {
        changeSkill(state, QStringLiteral("name"), name, [&](QJsonObject &entry) {
            QJsonObject missing = entry.value(QStringLiteral("missing")).toObject();
            missing.insert(QStringLiteral("bins"), without(missing.value(QStringLiteral("bins")).toArray(), bins));
            entry.insert(QStringLiteral("missing"), missing);
        });
    };
    if (DevGateway *gateway = state.gateway; gateway && delay > 0) {
        gateway->setReplyDelay(QStringLiteral("skills.install"), delay);
        QTimer::singleShot(delay, gateway, install);
    } else {
        if (state.gateway)
            state.gateway->setReplyDelay(QStringLiteral("skills.install"), 0);
        install();
    }
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true },
        { QStringLiteral("message"), QStringLiteral("Installed ") + bins.join(QStringLiteral(", ")) },
        { QStringLiteral("stdout"),
            QStringLiteral("==> Pouring ") + bins.join(QLatin1Char(' ')) + QStringLiteral("\n==> Done\n") },
        { QStringLiteral("code"), qint64(0) } });
}

} // namespace vantrel::devgateway::skills
