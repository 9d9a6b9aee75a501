#include "Vantrel/Gateway/ToolContext.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Platform/ProcessRunner.h"
#include "Vantrel/Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vantrel {

ToolContext ToolContext::current()
{
    ToolContext context;
    context.home = QDir::homePath();
    // Installed layout: <prefix>/bin/Vantrel with its resources in <prefix>/share/vantrel.
    const QString resources = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/vantrel"));
    if (QFileInfo(resources).isDir())
        context.resourceDir = QDir::cleanPath(resources);
    context.environment = QProcessEnvironment::systemEnvironment();
    context.defaults = std::make_shared<UserDefaultsReader>(UserDefaults::standard());
    context.loadConfig = []() -> std::optional<protocol::AnyCodable::Object> { return VantrelConfigFile::loadDict(); };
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
