#include "GatewayConfigAccess.h"

#include "Vantrel/Config/ConfigFileWatcher.h"
#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"

namespace vantrel {

namespace {

// Keeps a watcher alive for as long as its owner holds this object.
class WatchHandle final : public QObject
{
public:
    WatchHandle(const QString &path, std::function<void()> onChange)
        : m_watcher(path, std::move(onChange))
    {
        m_watcher.start();
    }
    ~WatchHandle() override { m_watcher.stop(); }

private:
    ConfigFileWatcher m_watcher;
};

class FileConfigAccess final : public GatewayConfigAccess
{
public:
    Object load() override { return VantrelConfigFile::loadDict(); }

    std::optional<QString> save(const Object &root) override
    {
        const ConfigSaveOutcome outcome = VantrelConfigFile::saveDict(root);
        if (outcome.ok())
            return std::nullopt;
        if (!outcome.message.isEmpty())
            return outcome.message;
        if (outcome.status == ConfigSaveOutcome::Status::readOnly)
            return QStringLiteral("The configuration file is managed outside the app and was not changed.");
        return QStringLiteral("The configuration file could not be written.");
    }

    std::unique_ptr<QObject> watch(std::function<void()> onChange) override
    {
        return std::make_unique<WatchHandle>(VantrelPaths::configURL(), std::move(onChange));
    }
};

} // namespace

std::shared_ptr<GatewayConfigAccess> GatewayConfigAccess::file()
{
    return std::make_shared<FileConfigAccess>();
}

} // namespace vantrel
