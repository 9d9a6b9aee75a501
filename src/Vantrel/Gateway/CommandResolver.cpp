#include "Vantrel/Gateway/CommandResolver.h"

#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Gateway/RuntimeLocator.h"
#include "Vantrel/Support/KernelPaths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vantrel::CommandResolver {

namespace {

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

QString join(const QString &base, const QString &relative)
{
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

QList<qint64> versionComponents(const QString &name)
{
    QString rest = name;
    if (rest.startsWith(QLatin1Char('v')))
        rest.remove(0, 1);
    QList<qint64> numbers;
    for (const QString &piece : rest.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok);
        if (ok)
            numbers.append(n);
    }
    return numbers;
}

// true when a sorts before b (newer first).
bool newerFirst(const QString &a, const QString &b)
{
    const QList<qint64> x = versionComponents(a);
    const QList<qint64> y = versionComponents(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 l = i < x.size() ? x[i] : 0;
        const qint64 r = i < y.size() ? y[i] : 0;
        if (l != r)
            return l > r;
    }
    return a > b;
}

QStringList versionFolders(const QString &base, const QString &suffix)
{
    const QDir dir(base);
    if (!dir.exists())
        return {};
    QStringList folders;
    const QStringList entries
        = sortedVersionEntries(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted));
    for (const QString &entry : entries) {
        const QString folder = join(join(base, entry), suffix);
        if (isExecutableFile(join(folder, QStringLiteral("node"))))
            folders.append(folder);
    }
    return folders;
}

} // namespace

QStringList sortedVersionEntries(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), newerFirst);
    return names;
}

QStringList preferredPaths(const ToolContext &context)
{
    const QString &home = context.home;
    const QStringList current
        = context.environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);

    // pnpm's own home on Linux is ~/.local/share/pnpm.
    QStringList list { join(home, QStringLiteral(".local/share/pnpm")), QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin") };
    if (const auto runtime = bundledRuntimePath(context))
        list.insert(0, *runtime);

    QStringList managed;
    for (const QString &candidate :
        { join(home, QStringLiteral(".vantrel/bin")), join(home, QStringLiteral(".vantrel/tools/node/bin")) }) {
        if (exists(candidate))
            managed.append(candidate);
    }
    QStringList managers;
    for (const QString &candidate :
        { join(home, QStringLiteral(".volta/bin")), join(home, QStringLiteral(".asdf/shims")) }) {
        if (exists(candidate))
            managers.append(candidate);
    }
    managers += versionFolders(
        join(home, QStringLiteral(".local/share/fnm/node-versions")), QStringLiteral("installation/bin"));
    managers += versionFolders(join(home, QStringLiteral(".nvm/versions/node")), QStringLiteral("bin"));

    const qsizetype at = std::min<qsizetype>(1, list.size());
    for (qsizetype i = 0; i < managed.size(); ++i)
        list.insert(at + i, managed[i]);
    for (qsizetype i = 0; i < managers.size(); ++i)
        list.insert(at + managed.size() + i, managers[i]);
    list += current;
    list.removeDuplicates();
    // The list is also the PATH of the children the app starts: a relative or empty entry (of
    // the app's own PATH, or a folder under a home that is no absolute path) would be searched
    // in whatever folder the child runs in.
    return KernelPaths::searchFoldersOnly(list);
}

std::optional<QString> findExecutable(
    const ToolContext &context, const QString &name, const std::optional<QStringList> &searchPaths)
{
    // A name with a path separator is not a name to look up.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    const QStringList folders = searchPaths ? *searchPaths : preferredPaths(context);
    for (const QString &folder : folders) {
        const QString candidate = join(folder, name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString projectRoot(const ToolContext &context)
{
    if (const auto setting = context.userDefaults().string(QStringLiteral("vantrel.gatewayProjectRootPath"));
        setting && !setting->isEmpty()) {
        QString path = *setting;
        if (path.startsWith(QLatin1Char('~')))
            path = context.home + path.mid(1);
        const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
        if (exists(absolute))
            return absolute;
    }
    const QString fallback = join(context.home, QStringLiteral("Projects/vantrel"));
    if (exists(fallback))
        return fallback;
    return context.home;
}

std::optional<QString> gatewayEntrypoint(const QString &root)
{
    for (const char *entry : { "dist/index.js", "vantrel.mjs", "bin/vantrel.js" }) {
        const QString candidate = join(root, QString::fromUtf8(entry));
        if (isReadableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> bundledRuntimePath(const ToolContext &context)
{
    if (!context.resourceDir)
        return std::nullopt;
    const QString folder = join(*context.resourceDir, QStringLiteral("vantrel-runtime/node/bin"));
    return isExecutableFile(join(folder, QStringLiteral("node"))) ? std::optional<QString>(folder) : std::nullopt;
}

std::optional<QString> bundledVantrelExecutable(const ToolContext &context)
{
    if (!context.resourceDir)
        return std::nullopt;
    const QString tool = join(*context.resourceDir, QStringLiteral("vantrel-runtime/vantrel"));
    return isExecutableFile(tool) ? std::optional<QString>(tool) : std::nullopt;
}

std::optional<QString> bundledCLIEntrypoint(const ToolContext &context)
{
    if (!context.resourceDir)
        return std::nullopt;
    const QString entry = join(*context.resourceDir, QStringLiteral("vantrel-runtime/cli/vantrel.mjs"));
    return isReadableFile(entry) ? std::optional<QString>(entry) : std::nullopt;
}

QStringList errorCommand(const QString &message)
{
    return { QStringLiteral("/bin/sh"), QStringLiteral("-c"),
        QStringLiteral("cat <<'__VANTREL_ERR__' >&2\n") + message + QStringLiteral("\n__VANTREL_ERR__\nexit 1") };
}

QCoro::Task<QStringList> vantrelCommand(ToolContext context, QString subcommand, QStringList extraArgs,
    std::optional<protocol::AnyCodable::Object> configRoot)
{
    const RemoteSettings settings = connectionSettings(context, configRoot);
    if (settings.mode == ConnectionMode::remote) {
        if (auto remote = sshNodeCommand(subcommand, extraArgs, settings))
            co_return *remote;
    }

    const QString root = projectRoot(context);
    auto tool = bundledVantrelExecutable(context);
    if (!tool)
        tool = findExecutable(context, QString::fromUtf8(toolName));
    if (tool)
        co_return QStringList { *tool, subcommand } + extraArgs;

    const RuntimeLookup runtime = co_await RuntimeLocator::resolve(context, preferredPaths(context));
    if (const auto *resolution = std::get_if<RuntimeResolution>(&runtime)) {
        if (const auto entry = gatewayEntrypoint(root))
            co_return QStringList { resolution->path, *entry, subcommand } + extraArgs;
    }
    if (const auto pnpm = findExecutable(context, QString::fromUtf8(packageRunnerName)))
        co_return QStringList { *pnpm, QStringLiteral("--silent"), QStringLiteral("vantrel"), subcommand } + extraArgs;

    if (const auto *failure = std::get_if<RuntimeResolutionError>(&runtime))
        co_return errorCommand(RuntimeLocator::describeFailure(*failure));
    co_return errorCommand(
        QStringLiteral("vantrel entrypoint missing (looked for dist/index.js or vantrel.mjs); run pnpm build."));
}

} // namespace vantrel::CommandResolver
