#include "ServiceManager.h"

#include "DirectServiceManager.h"
#include "SystemdServiceManager.h"

#include "Vantrel/Platform/SystemPrograms.h"

namespace vantrel::devtool {

QCoro::Task<std::unique_ptr<ServiceManager>> ServiceManager::make(ProcessRunner &runner)
{
    const QString wanted = qEnvironmentVariable("VANTREL_SERVICE_MANAGER").trimmed().toLower();
    const auto systemctl = SystemPrograms::find(QStringLiteral("systemctl"));
    if (wanted == QLatin1String("direct") || !systemctl)
        co_return std::make_unique<DirectServiceManager>();
    if (wanted == QLatin1String("systemd") || co_await SystemdServiceManager::available(runner, *systemctl))
        co_return std::make_unique<SystemdServiceManager>(runner, *systemctl);
    co_return std::make_unique<DirectServiceManager>();
}

} // namespace vantrel::devtool
