#pragma once
// The General pane's card for a gateway on another host: the transport (SSH tunnel or a
// direct URL), the SSH target or URL with "Test remote", the gateway token, the gateways
// found nearby (searched for only while the card shows), the test's outcome, the advanced SSH
// fields and the control channel's status. Everything it writes goes to AppState; the test
// runs in the pane's model. Every text from outside is plain text. Main thread only.

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vantrel {

class ControlChannel;
class GatewayDiscoveryInlineList;
class GatewayDiscoveryModel;
class GeneralSettingsModel;
class HeartbeatStore;

class GeneralRemoteCard : public QWidget
{
    Q_OBJECT
public:
    // `discovery` may be none (no list then); the card owns it. `controlChannel` and
    // `heartbeat` may be none.
    GeneralRemoteCard(GeneralSettingsModel *model, std::unique_ptr<GatewayDiscoveryModel> discovery,
        ControlChannel *controlChannel, HeartbeatStore *heartbeat, std::function<QDateTime()> now, QWidget *parent);
    ~GeneralRemoteCard() override;

    GatewayDiscoveryModel *discovery() const { return m_discovery.get(); }
    // The test button of the chosen transport.
    QPushButton *testRemoteButton() const;
    QLabel *remoteStatusLabel() const { return m_remoteStatusTitle; }
    void setAdvancedExpanded(bool expanded);

private:
    void refreshRemoteFields();
    void refreshRemoteStatus();
    void refreshControlBlock();
    void remoteCardVisibility(bool visible);

    GeneralSettingsModel *m_model;
    std::unique_ptr<GatewayDiscoveryModel> m_discovery;
    bool m_discoveryRunning = false;
    ControlChannel *m_controlChannel;
    HeartbeatStore *m_heartbeat;
    std::function<QDateTime()> m_now;

    QObject *m_remoteCardWatcher = nullptr; // reports the card's visibility; a child of the card
    QButtonGroup *m_transport = nullptr;
    QWidget *m_sshRow = nullptr;
    QLineEdit *m_sshTarget = nullptr;
    QPushButton *m_sshTest = nullptr;
    QLabel *m_sshValidation = nullptr;
    QWidget *m_directRow = nullptr;
    QLineEdit *m_directUrl = nullptr;
    QPushButton *m_directTest = nullptr;
    QLineEdit *m_token = nullptr;
    QLabel *m_tokenUnsupported = nullptr;
    GatewayDiscoveryInlineList *m_discoveryList = nullptr;
    QWidget *m_remoteStatusBox = nullptr;
    QLabel *m_remoteStatusTitle = nullptr;
    QLabel *m_remoteStatusDetail = nullptr;
    QWidget *m_advanced = nullptr;
    QToolButton *m_advancedToggle = nullptr;
    QWidget *m_advancedBody = nullptr;
    QLineEdit *m_identity = nullptr;
    QLineEdit *m_projectRoot = nullptr;
    QLineEdit *m_cliPath = nullptr;
    QLabel *m_controlStatus = nullptr;
    QLabel *m_heartbeatLine = nullptr;
    QLabel *m_authSourceLine = nullptr;
    QLabel *m_tip = nullptr;
};

} // namespace vantrel
