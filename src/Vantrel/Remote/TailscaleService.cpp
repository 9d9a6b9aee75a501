#include "Vantrel/Remote/TailscaleService.h"

#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/TailscaleNetwork.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"

#include <QDesktopServices>
#include <QPointer>

namespace vantrel {

namespace {

const Logger &tailscaleLog()
{
    static const Logger logger = Logger::make(QStringLiteral("tailscale"));
    return logger;
}

} // namespace

TailscaleService::TailscaleService(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    if (!m_deps.detectTailnetIPv4)
        m_deps.detectTailnetIPv4 = &TailscaleNetwork::detectTailnetIPv4;
    if (!m_deps.refreshEndpoints) {
        m_deps.refreshEndpoints = []() -> QCoro::Task<void> {
            if (GatewayEndpointStore *store = SharedInstance<GatewayEndpointStore>::current())
                co_await store->refresh();
        };
    }
    if (!m_deps.openUrl)
        m_deps.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

TailscaleService &TailscaleService::shared()
{
    return SharedInstance<TailscaleService>::get();
}

bool TailscaleService::checkAppInstallation() const
{
    const bool installed = TailscaleStatusCommand::findTool(m_deps.command).has_value();
    tailscaleLog().info(
        QStringLiteral("Tailscale app installed: ") + (installed ? QStringLiteral("true") : QStringLiteral("false")));
    return installed;
}

void TailscaleService::update(bool installed, bool running, std::optional<QString> hostname, std::optional<QString> ip,
    std::optional<QString> statusError)
{
    const bool differs = installed != m_isInstalled || running != m_isRunning || hostname != m_hostname || ip != m_ip
        || statusError != m_statusError;
    m_isInstalled = installed;
    m_isRunning = running;
    m_hostname = std::move(hostname);
    m_ip = std::move(ip);
    m_statusError = std::move(statusError);
    if (differs)
        Q_EMIT changed();
}

QCoro::Task<void> TailscaleService::checkTailscaleStatus()
{
    const QPointer<TailscaleService> self(this);
    const std::optional<QString> previousIP = m_ip;
    const bool installed = checkAppInstallation();
    bool running = false;
    std::optional<QString> hostname;
    std::optional<QString> ip;
    std::optional<QString> statusError;
    if (installed) {
        const auto json = co_await TailscaleStatusCommand::readStatus(m_deps.command);
        if (!self)
            co_return;
        const auto status = json ? TailscaleStatusCommand::parseSelfStatus(*json) : std::nullopt;
        if (status) {
            running = status->isRunning();
            if (running) {
                hostname = status->dnsName;
                ip = status->ipv4;
                tailscaleLog().info(QStringLiteral("Tailscale running host=") + hostname.value_or(QStringLiteral("nil"))
                    + QStringLiteral(" ip=") + ip.value_or(QStringLiteral("nil")));
            } else {
                statusError = QStringLiteral("Tailscale is not running");
            }
        } else {
            statusError = QStringLiteral("Please start the Tailscale app");
            tailscaleLog().info(QStringLiteral("Tailscale API not responding; app likely not running"));
        }
    } else {
        statusError = QStringLiteral("Tailscale is not installed");
    }
    if (!ip) {
        if (auto detected = m_deps.detectTailnetIPv4()) {
            ip = detected;
            running = true;
            statusError.reset();
            tailscaleLog().info(QStringLiteral("Tailscale interface IP detected (fallback) ip=") + *detected);
        }
    }
    update(installed, running, std::move(hostname), ip, std::move(statusError));
    if (ip != previousIP)
        co_await m_deps.refreshEndpoints();
}

void TailscaleService::openDownloadPage()
{
    m_deps.openUrl(QUrl(QString::fromLatin1(downloadPageUrl)));
}

void TailscaleService::openSetupGuide()
{
    m_deps.openUrl(QUrl(QString::fromLatin1(setupGuideUrl)));
}

void TailscaleService::openTailscaleApp()
{
    // The daemon is the system's service; the guide says how to start and log it in.
    openSetupGuide();
}

} // namespace vantrel
