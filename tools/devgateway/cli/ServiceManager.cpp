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
    // Awaited before the test (docs/coroutines.md, rule 5).
    bool systemd = wanted == QLatin1String("systemd");
    if (!systemd)
        systemd = co_await SystemdServiceManager::available(runner, *systemctl);
    if (systemd)
        co_return std::make_unique<SystemdServiceManager>(runner, *systemctl);
    co_return std::make_unique<DirectServiceManager>();
}

} // namespace vantrel::devtool
