#pragma once
// The connection page's logic: the three kinds of choice (this computer, a discovered gateway,
// configure later) applied at once to the app state and the preferences, the probe of the local
// gateway port, the rows' subtitles and selection marks, and the remote section: when it and
// its token field show, what keeps the check from starting, the check itself and the state it
// ends in. Main thread only; views read the fields and call the operations.
//
// "Check connection" switches a mode that is not remote to remote for the check and writes the
// starting mode back on every way out, also when this object goes away meanwhile.

#include "Vantrel/Connection/ConnectionMessages.h"
#include "Vantrel/Discovery/GatewayDiscoverySelection.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Remote/RemoteGatewayProbe.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class AppState;
class UserDefaults;

// What listens on the local gateway port, and whether it looks like the gateway.
struct OnboardingLocalGatewayProbe
{
    int port = 0;
    qint32 pid = 0;
    QString command;
    bool expected = false;
    friend bool operator==(const OnboardingLocalGatewayProbe &, const OnboardingLocalGatewayProbe &) = default;
};

struct RemoteOnboardingProbeState
{
    enum class Kind { idle, checking, ok, failed };
    Kind kind = Kind::idle;
    RemoteGatewayProbeSuccess success; // ok
    QString message; // failed
    friend bool operator==(const RemoteOnboardingProbeState &, const RemoteOnboardingProbeState &) = default;
};

// The texts of the remote section that do not come from outside.
namespace OnboardingRemoteTexts {
struct Ready
{
    QString title;
    std::optional<QString> note;
};
Ready ready(const std::optional<GatewayAuthSource> &source);
struct Prompt
{
    QString symbol;
    QString title;
    QString body; // Markdown: inline code and bold
    std::optional<QString> hint; // Markdown
};
Prompt prompt(RemoteGatewayAuthIssue issue);
} // namespace OnboardingRemoteTexts

class OnboardingConnection : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        AppState *state = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        // RemoteGatewayProbe::run() over the live state and connection.
        std::function<QCoro::Task<RemoteGatewayProbeResult>()> runProbe;
        // GatewayEnvironment::gatewayPort() and PortGuardian::describe(port).
        std::function<int()> gatewayPort;
        std::function<QCoro::Task<std::optional<PortGuardian::Descriptor>>(int port)> describePort;
        // MacNodeModeCoordinator::setPreferredGatewayStableID.
        std::function<void(const std::optional<QString> &)> setNodePreferredGateway;
        // Cancels a running setup wizard (after the choice's own writes).
        std::function<void()> cancelWizard;
        // Whether the connection page belongs to the active page order (its handlers act then).
        std::function<bool()> pageInOrder;
        GatewayDiscoverySelectionSupport::ConfigWriter configWriter;
        std::function<QString()> loginName;
    };

    explicit OnboardingConnection(Dependencies dependencies, QObject *parent = nullptr);
    ~OnboardingConnection() override;

    // ---- state ----
    const std::optional<QString> &preferredGatewayID() const { return m_preferredGatewayID; }
    void setPreferredGatewayID(const std::optional<QString> &id);
    bool showAdvancedConnection() const { return m_showAdvanced; }
    void setShowAdvancedConnection(bool show);
    const RemoteOnboardingProbeState &remoteProbeState() const { return m_probeState; }
    const std::optional<RemoteGatewayAuthIssue> &remoteAuthIssue() const { return m_authIssue; }
    const std::optional<OnboardingLocalGatewayProbe> &localGatewayProbe() const { return m_localProbe; }

    // ---- choices ----
    void chooseThisComputer();
    void selectUnconfiguredGateway();
    void selectRemoteGateway(const DiscoveredGateway &gateway);

    // ---- rows ----
    QString localGatewaySubtitle() const;
    QString gatewaySubtitle(const DiscoveredGateway &gateway) const;
    bool isSelectedGateway(const DiscoveredGateway &gateway) const;
    QCoro::Task<void> refreshLocalGatewayProbe();
    // "node", "vantrel", "tsx", "pnpm" or "bun" in the command, any case.
    static bool looksLikeGateway(const QString &command);

    // ---- remote section ----
    bool shouldShowRemoteConnectionSection() const;
    bool shouldShowRemoteTokenField() const;
    std::optional<QString> remoteProbePreflightMessage() const;
    bool canCheckConnection() const;
    QCoro::Task<void> probeRemoteConnection();

Q_SIGNALS:
    void changed();

private:
    void resetProbe();
    void modeChanged();

    Dependencies m_deps;
    QPointer<AppState> m_state;
    std::optional<QString> m_preferredGatewayID;
    bool m_showAdvanced = false;
    RemoteOnboardingProbeState m_probeState;
    std::optional<RemoteGatewayAuthIssue> m_authIssue;
    bool m_suppressRemoteProbeReset = false;
    std::optional<OnboardingLocalGatewayProbe> m_localProbe;
};

} // namespace vantrel
