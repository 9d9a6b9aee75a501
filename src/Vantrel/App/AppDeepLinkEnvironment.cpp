#include "AppDeepLinkEnvironment.h"

#include "AppLifecycleServices.h"

#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"
#include "Vantrel/Support/Widgets/PromptFrontGuard.h"

#include <QDesktopServices>
#include <QMessageBox>

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

GatewayAgentInvocation toInvocation(const DeepLinkAgentTurn &turn)
{
    GatewayAgentInvocation invocation;
    invocation.message = turn.message;
    invocation.sessionKey = turn.sessionKey;
    invocation.thinking = turn.thinking;
    invocation.deliver = turn.deliver;
    invocation.to = turn.to;
    invocation.channel = GatewayAgentChannels::fromRaw(turn.channel);
    if (turn.timeoutSeconds)
        invocation.timeoutSeconds = int(std::clamp<qint64>(*turn.timeoutSeconds, 0, std::numeric_limits<int>::max()));
    invocation.idempotencyKey = turn.idempotencyKey;
    return invocation;
}

class AppDeepLinkEnvironment final : public DeepLinkEnvironment
{
public:
    explicit AppDeepLinkEnvironment(std::shared_ptr<AppLifecycleServices> services)
        : m_services(std::move(services))
    {
    }

    bool isPaused() override { return AppStateStore::shared().isPaused(); }
    bool isLocalMode() override { return AppStateStore::shared().connectionMode() == ConnectionMode::local; }
    void activateLocalGateway() override { m_services->activateLocalGateway(); }
    QCoro::Task<QString> mainSessionKey(int timeoutMs) override
    {
        co_return co_await m_services->mainSessionKey(timeoutMs);
    }
    QCoro::Task<std::pair<bool, QString>> sendAgent(DeepLinkAgentTurn turn) override
    {
        auto services = m_services;
        const GatewayAgentInvocation invocation = toInvocation(turn);
        const GatewayAgentResult result = co_await services->sendAgent(invocation);
        co_return std::pair<bool, QString> { result.ok, result.error.value_or(QString()) };
    }
    void presentAlert(const QString &title, const QString &message, std::function<void()> closed) override
    {
        MessageBoxPrompt::show(QMessageBox::Information, title, message, nullptr, std::move(closed));
    }
    // "Run" runs what a link asks for: words typed elsewhere as the question appears must not
    // answer it.
    QCoro::Task<bool> confirm(QString title, QString message) override
    {
        return MessageBoxPrompt::ask(QMessageBox::Warning, title, message, QStringLiteral("Run"),
            QMessageBox::AcceptRole, nullptr, PromptFrontGuard::defaultInterval);
    }
    void openExternally(const QUrl &url) override { QDesktopServices::openUrl(url); }

private:
    std::shared_ptr<AppLifecycleServices> m_services;
};

} // namespace

std::shared_ptr<DeepLinkEnvironment> makeAppDeepLinkEnvironment(std::shared_ptr<AppLifecycleServices> services)
{
    return std::make_shared<AppDeepLinkEnvironment>(std::move(services));
}

} // namespace vantrel
