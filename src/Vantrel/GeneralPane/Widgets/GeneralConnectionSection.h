#pragma once
// The General pane's "Vantrel runs" section: the connection-mode picker and what each mode
// shows below it: for a local gateway the installer, runtime readiness and health cards (and
// the Tailscale section); for the hosted one its note and health; for another host the
// remote card. It follows AppState's mode and the model's status by itself.
// Main thread only.

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace vantrel {

class GatewayDiscoveryModel;
class GeneralRemoteCard;
class GeneralSettingsModel;
class StatusDot;

class GeneralConnectionSection : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // A Nix-managed install leaves out the installer card.
        bool nixMode = false;
        // The Tailscale section of the local mode; none: left out.
        std::function<QWidget *(QWidget *parent)> makeTailscaleSection;
    };
    // The remote card is made by the caller, with the section as its parent.
    GeneralConnectionSection(GeneralSettingsModel *model, const Options &options,
        const std::function<GeneralRemoteCard *(QWidget *parent)> &makeRemoteCard, QWidget *parent);

    QWidget *localCards() const { return m_localCards; }
    QWidget *cloudCard() const { return m_cloudCard; }
    GeneralRemoteCard *remoteCard() const { return m_remoteCard; }

private:
    QWidget *buildLocalCards();
    QWidget *buildCloudCard();
    QWidget *buildHealthRow();

    void refreshConnection();
    void refreshInstaller();
    void refreshReadiness();
    void refreshHealth();

    GeneralSettingsModel *m_model;
    Options m_deps;

    QComboBox *m_modePicker = nullptr;
    QLabel *m_unconfiguredNote = nullptr;
    QWidget *m_localCards = nullptr;
    QWidget *m_installerCard = nullptr;
    QWidget *m_cloudCard = nullptr;
    GeneralRemoteCard *m_remoteCard = nullptr;

    StatusDot *m_installerDot = nullptr;
    QLabel *m_installerMessage = nullptr;
    QLabel *m_installerVersion = nullptr;
    QLabel *m_installerNode = nullptr;
    QLabel *m_installerDetails = nullptr;
    QLabel *m_installerFailure = nullptr;
    // How the gateway comes up (the systemd service, or attach-only), as the readiness says.
    QLabel *m_launchNote = nullptr;
    QLabel *m_readyStateDir = nullptr;
    QLabel *m_readyConfig = nullptr;
    QLabel *m_readyAppSupport = nullptr;
    QLabel *m_readyMainSession = nullptr;
    QLabel *m_readyAuth = nullptr;
    QLabel *m_readyLaunchAgent = nullptr;
    QLabel *m_readyPort = nullptr;
    QList<StatusDot *> m_healthDots;
    QList<QLabel *> m_healthSummaries;
    QList<QLabel *> m_healthDetails;
    QList<QPushButton *> m_retryButtons;
};

} // namespace vantrel
