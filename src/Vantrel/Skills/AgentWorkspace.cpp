#include "Vantrel/Skills/AgentWorkspace.h"

#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace vantrel {

namespace {

const Logger &workspaceLogger()
{
    static const Logger logger = Logger::make(QStringLiteral("workspace"));
    return logger;
}

const QString agentsName = QStringLiteral("AGENTS.md");
const QString bootstrapName = QStringLiteral("BOOTSTRAP.md");
const QString identityName = QStringLiteral("IDENTITY.md");

// A file's text when it reads as UTF-8; nothing when missing, unreadable or not UTF-8.
std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool entryExists(const QString &path)
{
    // A dangling symbolic link is an entry too: it is never replaced.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void writeSeedFile(const QString &path, const QString &text)
{
    // A seed file is new (an existing entry is never replaced): readable as the user's files are.
    if (const auto error = PrivateFiles::replaceFile(path, text.toUtf8(), 0644, PrivateFiles::Links::replace))
        throw AgentWorkspaceError(*error); // names the file and why
}

// Front matter ("---" ... a line "---") is dropped and what follows it trimmed, ending in one
// line feed; without a closing line the text stays whole.
QString stripFrontMatter(const QString &text)
{
    if (!text.startsWith(QStringLiteral("---")))
        return text;
    const qsizetype close = text.indexOf(QStringLiteral("\n---"), 3);
    if (close < 0)
        return text;
    return text.mid(close + 4).trimmed() + QLatin1Char('\n');
}

} // namespace

const QSet<QString> &AgentWorkspace::ignoredEntries()
{
    static const QSet<QString> names { QStringLiteral(".DS_Store"), QStringLiteral(".git"),
        QStringLiteral(".gitignore") };
    return names;
}

const QSet<QString> &AgentWorkspace::templateEntries()
{
    static const QSet<QString> names { agentsName, QStringLiteral("SOUL.md"), identityName, QStringLiteral("USER.md"),
        bootstrapName };
    return names;
}

QString AgentWorkspace::builtInTemplate(const QString &name)
{
    if (name == agentsName)
        return QStringLiteral(
            "# AGENTS.md - Vantrel Workspace\n\n"
            "This folder is the assistant's working directory.\n\n"
            "## First run (one-time)\n\n"
            "- If BOOTSTRAP.md exists, follow its ritual and delete it once complete.\n"
            "- Your agent identity lives in IDENTITY.md.\n"
            "- Your profile lives in USER.md.\n\n"
            "## Backup tip (recommended)\n\n"
            "If you treat this workspace as the agent's \"memory\", make it a git repo (ideally private) so "
            "identity and notes are backed up.\n\n"
            "```bash\n"
            "git init\n"
            "git add AGENTS.md\n"
            "git commit -m \"Add agent workspace\"\n"
            "```\n\n"
            "## Safety defaults\n\n"
            "- Don't exfiltrate secrets or private data.\n"
            "- Don't run destructive commands unless explicitly asked.\n"
            "- Be concise in chat; write longer output to files in this workspace.\n\n"
            "## Daily memory (recommended)\n\n"
            "- Keep a short daily log at memory/YYYY-MM-DD.md (create memory/ if needed).\n"
            "- On session start, read today + yesterday if present.\n"
            "- Capture durable facts, preferences, and decisions; avoid secrets.\n\n"
            "## Customize\n\n"
            "- Add your preferred style, rules, and \"memory\" here.");
    if (name == QLatin1String("SOUL.md"))
        return QStringLiteral("# SOUL.md - Persona & Boundaries\n\n"
                              "Describe who the assistant is, tone, and boundaries.\n\n"
                              "- Keep replies concise and direct.\n"
                              "- Ask clarifying questions when needed.\n"
                              "- Never send streaming/partial replies to external messaging surfaces.");
    if (name == identityName)
        return QStringLiteral("# IDENTITY.md - Agent Identity\n\n- Name:\n- Creature:\n- Vibe:\n- Emoji:");
    if (name == QLatin1String("USER.md"))
        return QStringLiteral("# USER.md - User Profile\n\n- Name:\n- Preferred address:\n- Pronouns (optional):\n"
                              "- Timezone (optional):\n- Notes:");
    if (name == bootstrapName)
        return QStringLiteral(
            "# BOOTSTRAP.md - First Run Ritual (delete after)\n\n"
            "Hello. I was just born.\n\n"
            "## Your mission\n\n"
            "Start a short, playful conversation and learn:\n\n"
            "- Who am I?\n"
            "- What am I?\n"
            "- Who are you?\n"
            "- How should I call you?\n\n"
            "## How to ask (cute + helpful)\n\n"
            "Say:\n\n"
            "\"Hello! I was just born. Who am I? What am I? Who are you? How should I call you?\"\n\n"
            "Then offer suggestions:\n\n"
            "- 3-5 name ideas.\n"
            "- 3-5 creature/vibe combos.\n"
            "- 5 emoji ideas.\n\n"
            "## Write these files\n\n"
            "After the user chooses, update:\n\n"
            "1) IDENTITY.md (Name, Creature, Vibe, Emoji)\n"
            "2) USER.md (Name, Preferred address, Pronouns (optional), Timezone (optional), Notes)\n"
            "3) ~/.vantrel/vantrel.json \"identity\" section: identity.name, identity.theme, identity.emoji to match "
            "IDENTITY.md.\n\n"
            "## Cleanup\n\n"
            "Delete BOOTSTRAP.md once this is complete.");
    return {};
}

QStringList AgentWorkspace::templateCandidates(const QString &name)
{
    QString base = name;
    base.remove(QStringLiteral(".md"));
    QStringList candidates { QStringLiteral(":/templates/") + base + QStringLiteral(".md") };
    const QString exact = QStringLiteral(":/templates/") + name;
    if (!candidates.contains(exact))
        candidates.append(exact);
#ifdef VANTREL_DEVELOPER_SOURCE_ROOT
    // Developer builds only: the templates become the agent's instructions, so a release build
    // never reads them from a folder it does not own.
    candidates.append(QStringLiteral(VANTREL_DEVELOPER_SOURCE_ROOT) + QStringLiteral("/docs/templates/") + name);
    candidates.append(QDir::current().filePath(QStringLiteral("docs/templates/") + name));
#endif
    return candidates;
}

QString AgentWorkspace::loadTemplate(const QStringList &candidates, const QString &fallback)
{
    for (const QString &candidate : candidates) {
        const std::optional<QString> text = readUtf8(candidate);
        if (!text)
            continue;
        const QString stripped = stripFrontMatter(*text);
        if (!stripped.trimmed().isEmpty())
            return stripped;
    }
    return fallback;
}

QString AgentWorkspace::loadTemplate(const QString &name, const QString &fallback)
{
    return loadTemplate(templateCandidates(name), fallback);
}

QStringList AgentWorkspace::workspaceEntries(const QString &workspacePath)
{
    QDir dir(workspacePath);
    if (!QFileInfo(workspacePath).isDir() || !dir.isReadable())
        throw AgentWorkspaceError(QStringLiteral("Couldn't list %1").arg(workspacePath));
    const QStringList all = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList entries;
    for (const QString &entry : all) {
        if (!ignoredEntries().contains(entry))
            entries.append(entry);
    }
    return entries;
}

bool AgentWorkspace::isWorkspaceEmpty(const QString &workspacePath)
{
    const QFileInfo info(workspacePath);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    try {
        return workspaceEntries(workspacePath).isEmpty();
    } catch (const AgentWorkspaceError &) {
        return false;
    }
}

AgentWorkspace::BootstrapSafety AgentWorkspace::bootstrapSafety(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isDir())
        return { QStringLiteral("Workspace path points to a file.") };
    if (entryExists(QDir(path).filePath(agentsName)))
        return {};
    QStringList entries;
    try {
        entries = workspaceEntries(path);
    } catch (const AgentWorkspaceError &) {
        return { QStringLiteral("Couldn't inspect the workspace folder.") };
    }
    if (!entries.isEmpty())
        return { QStringLiteral("Folder isn't empty. Choose a new folder or add AGENTS.md first.") };
    return {};
}

QString AgentWorkspace::bootstrap(const QString &workspacePath)
{
    const bool wasEmpty = isWorkspaceEmpty(workspacePath);
    const QFileInfo info(workspacePath);
    if (info.exists() && !info.isDir())
        throw AgentWorkspaceError(QStringLiteral("%1 is not a folder").arg(workspacePath));
    if (PrivateFolder::ensure(workspacePath, {}))
        throw AgentWorkspaceError(QStringLiteral("Couldn't create the folder %1").arg(workspacePath));
    const QDir dir(workspacePath);
    QStringList names { agentsName, QStringLiteral("SOUL.md"), identityName, QStringLiteral("USER.md") };
    if (wasEmpty)
        names.append(bootstrapName);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (entryExists(path))
            continue;
        writeSeedFile(path, loadTemplate(name, builtInTemplate(name)));
        workspaceLogger().info(QStringLiteral("Created ") + name + QStringLiteral(" at ") + path);
    }
    return dir.filePath(agentsName);
}

bool AgentWorkspace::identityLinesHaveValues(const QString &text)
{
    for (const QString &raw : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1Char('-')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        if (!line.mid(colon + 1).trimmed().isEmpty())
            return true;
    }
    return false;
}

bool AgentWorkspace::needsBootstrap(const QString &workspacePath)
{
    const QFileInfo info(workspacePath);
    if (!info.exists() || !info.isDir())
        return true;
    const QDir dir(workspacePath);
    if (const std::optional<QString> identity = readUtf8(dir.filePath(identityName));
        identity && identityLinesHaveValues(*identity))
        return false;
    if (!entryExists(dir.filePath(bootstrapName)))
        return false;
    QStringList entries;
    try {
        entries = workspaceEntries(workspacePath);
    } catch (const AgentWorkspaceError &) {
        return false;
    }
    for (const QString &entry : entries) {
        if (!templateEntries().contains(entry))
            return false;
    }
    return true;
}

QString AgentWorkspace::expandHome(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString AgentWorkspace::displayPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~/") + path.mid(home.size() + 1);
    return path;
}

} // namespace vantrel
