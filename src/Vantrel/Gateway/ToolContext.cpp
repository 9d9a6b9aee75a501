#include "Vantrel/Gateway/ToolContext.h"

#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Platform/ProcessRunner.h"
#include "VantrelProtocol/Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {

namespace {
constexpr qint64 maxConfigBytes = 16 * 1024 * 1024;
}

ToolContext ToolContext::current()
{
    ToolContext context;
    context.home = QDir::homePath();
    // Installed layout: <prefix>/bin/Vantrel with its resources in <prefix>/share/vantrel.
    const QString resources = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/vantrel"));
    if (QFileInfo(resources).isDir())
        context.resourceDir = QDir::cleanPath(resources);
    context.environment = QProcessEnvironment::systemEnvironment();
    context.defaults = std::make_shared<SettingsDefaultsReader>();
    const QProcessEnvironment environment = context.environment;
    const QString home = context.home;
    context.loadConfig = [environment, home] { return loadGatewayConfigRoot(environment, home); };
    const QString version = QCoreApplication::applicationVersion().trimmed();
    if (!version.isEmpty())
        context.appVersion = version;
    return context;
}

ProcessRunner &ToolContext::processRunner() const
{
    return runner ? *runner : ProcessRunner::system();
}

const DefaultsReader &ToolContext::userDefaults() const
{
    static const MapDefaultsReader empty;
    return defaults ? *defaults : empty;
}

std::optional<protocol::AnyCodable::Object> ToolContext::configRoot() const
{
    return loadConfig ? loadConfig() : std::nullopt;
}

std::optional<protocol::AnyCodable::Object> loadGatewayConfigRoot(const QProcessEnvironment &environment,
                                                                  const QString &home)
{
    QString path = environment.value(QStringLiteral("VANTREL_CONFIG_PATH")).trimmed();
    if (path.isEmpty()) {
        QString state = environment.value(QStringLiteral("VANTREL_STATE_DIR")).trimmed();
        if (state.isEmpty())
            state = QDir(home).filePath(QStringLiteral(".vantrel"));
        path = QDir(state).filePath(QStringLiteral("vantrel.json"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxConfigBytes)
        return std::nullopt;
    const auto parsed = protocol::Json::parse(file.read(maxConfigBytes));
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    return parsed->asObject();
}

std::optional<qint64> configuredGatewayPort(const std::optional<protocol::AnyCodable::Object> &root)
{
    if (!root)
        return std::nullopt;
    const auto gateway = root->find(QStringLiteral("gateway"));
    if (gateway == root->end())
        return std::nullopt;
    const auto *port = gateway->second.find(QStringLiteral("port"));
    if (!port)
        return std::nullopt;
    return port->intValue();
}

} // namespace vantrel
