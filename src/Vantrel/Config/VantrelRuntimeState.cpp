#include "VantrelRuntimeState.h"

namespace vantrel::VantrelRuntimeState {

namespace {

std::optional<QString> trimmedEnvironmentValue(const QString &name, const EnvironmentMap &environment)
{
    const auto it = environment.constFind(name);
    if (it == environment.constEnd())
        return std::nullopt;
    const QString trimmed = it->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString withoutFinalSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString child(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

VantrelRuntimePaths paths(const EnvironmentMap &environment, const QString &homeDirectory)
{
    VantrelRuntimePaths result;
    if (const auto stateDir = trimmedEnvironmentValue(QStringLiteral("VANTREL_STATE_DIR"), environment))
        result.stateDirURL = withoutFinalSlash(*stateDir);
    else
        result.stateDirURL = child(withoutFinalSlash(homeDirectory), QStringLiteral(".vantrel"));

    if (const auto configPath = trimmedEnvironmentValue(QStringLiteral("VANTREL_CONFIG_PATH"), environment))
        result.configURL = *configPath;
    else
        result.configURL = child(result.stateDirURL, QStringLiteral("vantrel.json"));

    result.workspaceURL = child(result.stateDirURL, QStringLiteral("workspace"));
    result.disableLaunchAgentMarkerURL = child(result.stateDirURL, QStringLiteral("disable-launchagent"));
    return result;
}

QString canonicalMainSessionKey(const std::optional<QString> &baseKey)
{
    QString key = baseKey.value_or(QString()).trimmed();
    if (key == QLatin1String("global"))
        return key;
    if (key.isEmpty())
        key = QStringLiteral("main");
    return QStringLiteral("agent:main:") + key;
}

bool sessionKeysMatch(const QString &a, const QString &b)
{
    const QString x = a.trimmed();
    const QString y = b.trimmed();
    if (x == y)
        return true;
    const QLatin1String shortKey("main");
    const QLatin1String fullKey("agent:main:main");
    return (x == shortKey && y == fullKey) || (x == fullKey && y == shortKey);
}

} // namespace vantrel::VantrelRuntimeState
