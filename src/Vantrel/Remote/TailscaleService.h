#pragma once
// Whether Tailscale is on this computer and, when connected, under which tailnet name and
// IPv4 address it is reached. "Installed" means the tailscale tool is found; the state
// comes from "tailscale status --json", and a tailnet address on a network interface counts
// as running when the tool does not answer. A changed address makes the gateway endpoints
// refresh. Main thread; nothing fails (problems become statusError).
//
// The links open in the desktop's browser. There is no store app on Linux and the daemon is
// started by the system's service manager with rights the app does not have, so "start"
// opens the setup guide.

#include "Vantrel/Remote/TailscaleStatusCommand.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

struct TailscaleServiceDependencies
{
    TailscaleStatusCommand::Options command;
    std::function<std::optional<QString>()> detectTailnetIPv4; // default: the network interfaces
    std::function<QCoro::Task<void>()> refreshEndpoints; // default: the gateway endpoint store
    std::function<bool(const QUrl &)> openUrl; // default: QDesktopServices
};

class TailscaleService : public QObject
{
    Q_OBJECT
public:
    using Dependencies = TailscaleServiceDependencies;

    static constexpr char downloadPageUrl[] = "https://tailscale.com/download/linux";
    static constexpr char setupGuideUrl[] = "https://tailscale.com/kb/1031/install-linux";

    explicit TailscaleService(Dependencies deps = {}, QObject *parent = nullptr);
    static TailscaleService &shared();

    bool isInstalled() const { return m_isInstalled; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<QString> &tailscaleHostname() const { return m_hostname; }
    const std::optional<QString> &tailscaleIP() const { return m_ip; }
    const std::optional<QString> &statusError() const { return m_statusError; }

    QCoro::Task<void> checkTailscaleStatus();
    bool checkAppInstallation() const;

    void openDownloadPage();
    void openSetupGuide();
    void openTailscaleApp();

Q_SIGNALS:
    // Any observable field changed value.
    void changed();

private:
    void update(bool installed, bool running, std::optional<QString> hostname, std::optional<QString> ip,
        std::optional<QString> statusError);

    Dependencies m_deps;
    bool m_isInstalled = false;
    bool m_isRunning = false;
    std::optional<QString> m_hostname;
    std::optional<QString> m_ip;
    std::optional<QString> m_statusError;
};

} // namespace vantrel
