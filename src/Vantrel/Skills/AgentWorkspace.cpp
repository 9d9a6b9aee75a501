#include "AgentWorkspace.h"

#include "VantrelKit/Logging/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace vantrel::AgentWorkspace {

namespace {

const QSet<QString> ignoredEntries { QStringLiteral(".DS_Store"), QStringLiteral(".git"),
    QStringLiteral(".gitignore") };
const QSet<QString> templateEntries { QStringLiteral("AGENTS.md"), QStringLiteral("SOUL.md"),
    QStringLiteral("IDENTITY.md"), QStringLiteral("USER.md"), QStringLiteral("BOOTSTRAP.md") };

const char agentsText[] = R"(# AGENTS.md - Vantrel Workspace

This folder is the assistant's working directory.

## First run (one-time)

- If BOOTSTRAP.md exists, follow its ritual and delete it once complete.
- Your agent identity lives in IDENTITY.md.
- Your profile lives in USER.md.

## Backup tip (recommended)

This workspace is the agent's memory. Make it a git repository (ideally private) so identity and notes are backed up.

```bash
git init
git add AGENTS.md
git commit -m "Add agent workspace"
```

## Safety defaults

- Don't exfiltrate secrets or private data.
- Don't run destructive commands unless explicitly asked.
- Be concise in chat; write longer output to files in this workspace.

## Daily memory (recommended)

- Keep a short daily log at memory/YYYY-MM-DD.md (create memory/ if needed).
- On session start, read today + yesterday if present.
- Capture durable facts, preferences, and decisions; avoid secrets.

## Customize

- Add your preferred style, rules, and "memory" here.)";

const char soulText[] = R"(# SOUL.md - Persona & Boundaries

Describe who the assistant is, tone, and boundaries.

- Keep replies concise and direct.
- Ask clarifying questions when needed.
- Never send streaming/partial replies to external messaging surfaces.)";

const char identityText[] = R"(# IDENTITY.md - Agent Identity

- Name:
- Creature:
- Vibe:
- Emoji:)";

const char userText[] = R"(# USER.md - User Profile

- Name:
- Preferred address:
- Pronouns (optional):
- Timezone (optional):
- Notes:)";

const char bootstrapText[] = R"(# BOOTSTRAP.md - First Run Ritual (delete after)

Hello. I was just born.

## Your mission

Start a short, playful conversation and learn:

- Who am I?
- What am I?
- Who are you?
- How should I call you?

## How to ask (cute + helpful)

Say: "Hello! I was just born. Who am I? What am I? Who are you? How should I call you?"

Then offer suggestions:

- 3-5 name ideas.
- 3-5 creature/vibe combos.
- 5 emoji ideas.

## Write these files

After the user chooses, update:

1) IDENTITY.md (Name, Creature, Vibe, Emoji)
2) USER.md (Name, Preferred address, Pronouns (optional), Timezone (optional), Notes)
3) ~/.vantrel/vantrel.json: set identity.name, identity.theme and identity.emoji to match IDENTITY.md.

## Cleanup

Delete BOOTSTRAP.md once this is complete.)";

const Logger &workspaceLog()
{
    static const Logger logger = Logger::make(QStringLiteral("workspace"));
    return logger;
}

std::optional<QStringList> entries(const QString &path)
{
    QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    QStringList list;
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!ignoredEntries.contains(name))
            list.append(name);
    }
    return list;
}

bool isEmptyFolder(const QString &path)
{
    if (!QFileInfo(path).exists())
        return true;
    const auto list = entries(path);
    return list && list->isEmpty();
}

std::optional<QString> writeSeed(const QString &folder, const QString &name, const char *text)
{
    const QString target = QDir(folder).filePath(name);
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return std::nullopt;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(text)) < 0 || !file.commit())
        return file.errorString();
    workspaceLog().info(QStringLiteral("Created %1 at ").arg(name) + target);
    return std::nullopt;
}

} // namespace

QString displayPath(const QString &path)
{
    const QString home = QDir::homePath();
    const QString clean = QDir::cleanPath(path);
    if (clean == home)
        return QStringLiteral("~");
    if (clean.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~/") + clean.mid(home.size() + 1);
    return clean;
}

QString expandHome(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

std::optional<QString> bootstrapSafety(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    if (!info.isDir())
        return QStringLiteral("Workspace path points to a file.");
    if (QFileInfo::exists(QDir(path).filePath(QString::fromLatin1(agentsFile))))
        return std::nullopt;
    const auto list = entries(path);
    if (!list)
        return QStringLiteral("Couldn't inspect the workspace folder.");
    if (!list->isEmpty())
        return QStringLiteral("Folder isn't empty. Choose a new folder or add AGENTS.md first.");
    return std::nullopt;
}

BootstrapResult bootstrap(const QString &path)
{
    BootstrapResult result;
    result.agentsPath = QDir(path).filePath(QString::fromLatin1(agentsFile));
    const bool wasEmpty = isEmptyFolder(path);
    if (!QDir().mkpath(path)) {
        result.error = QStringLiteral("Couldn't create the folder ") + path;
        return result;
    }
    const std::pair<const char *, const char *> seeds[] = { { "AGENTS.md", agentsText }, { "SOUL.md", soulText },
        { "IDENTITY.md", identityText }, { "USER.md", userText } };
    for (const auto &[name, text] : seeds) {
        if (auto error = writeSeed(path, QString::fromLatin1(name), text)) {
            result.error = error;
            return result;
        }
    }
    if (wasEmpty)
        result.error = writeSeed(path, QString::fromLatin1(bootstrapFile), bootstrapText);
    return result;
}

bool needsBootstrap(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return true;
    QFile identity(QDir(path).filePath(QStringLiteral("IDENTITY.md")));
    if (identity.open(QIODevice::ReadOnly)) {
        static const QRegularExpression filled(
            QStringLiteral("^[ \\t]*-[^:\\n]*:[ \\t]*\\S"), QRegularExpression::MultilineOption);
        if (filled.match(QString::fromUtf8(identity.read(256 * 1024))).hasMatch())
            return false;
    }
    if (!QFileInfo::exists(QDir(path).filePath(QString::fromLatin1(bootstrapFile))))
        return false;
    const auto list = entries(path);
    if (!list)
        return false;
    for (const QString &name : *list) {
        if (!templateEntries.contains(name))
            return false;
    }
    return true;
}

} // namespace vantrel::AgentWorkspace
