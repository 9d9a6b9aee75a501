#pragma once
// The General settings pane: the account card, the app switches with the connection section
// between them (where the gateway runs: local with its installer, readiness and health cards;
// hosted; remote over SSH or a direct URL with discovered gateways and "Test remote"), the
// appearance, the user guide, exporting all conversations, deleting the account, the legal
// links and Quit. The logic lives in GeneralSettingsModel; this view only shows it and binds
// the plain switches to the shared AppState. Every text from outside is plain text.
// Main thread only.

#include "Vantrel/GeneralPane/GeneralSettingsModel.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

class DesktopShortcutNoteView;

class ControlChannel;
class GatewayDiscoveryInlineList;
class GatewayDiscoveryModel;
class HeartbeatStore;
class SettingsToggleRow;
class StatusDot;
class UpdaterProviding;

class GeneralSettings : public QWidget
{
    Q_OBJECT
public:
    struct Dependencies
    {
        GeneralSettingsModel::Dependencies model;
        // The app's updater; the Updates section shows only for an available one.
        UpdaterProviding *updater = nullptr;
        ControlChannel *controlChannel = nullptr;
        HeartbeatStore *heartbeat = nullptr;
        // The discovery model of the remote card (started and stopped with it).
        std::function<std::unique_ptr<GatewayDiscoveryModel>()> makeDiscovery;
        // The Tailscale section of the local mode; none: left out.
        std::function<QWidget *(QWidget *parent)> makeTailscaleSection;
        // A Nix-managed install leaves out the installer card.
        bool nixMode = false;
        // The build facts for the version line.
        QVariantMap info;
        // Asks the application to quit through its normal termination.
        std::function<void()> quit;
        std::function<QDateTime()> now;
        // Where the export goes; unset: a save dialog (non-native, so it never blocks).
        std::function<QCoro::Task<std::optional<QString>>(QWidget *)> chooseExportPath;

        // The app's shared instances.
        static Dependencies live(UpdaterProviding *updater);
    };

    explicit GeneralSettings(Dependencies dependencies, QWidget *parent = nullptr);
    ~GeneralSettings() override;

    GeneralSettingsModel &model() const { return *m_model; }
    GatewayDiscoveryModel *discovery() const { return m_discovery.get(); }

    // ---- for tests and screenshots ----
    QWidget *signedInCard() const { return m_signedInCard; }
    QWidget *signedOutCard() const { return m_signedOutCard; }
    QWidget *remoteCard() const { return m_remoteCard; }
    // The desktop's shortcuts (Wayland sessions), or the commands to bind where another program
    // holds Alt+Space (X; shown only then); none elsewhere.
    DesktopShortcutNoteView *shortcutsNote() const { return m_shortcutsNote; }
    QWidget *shortcutsSection() const { return m_shortcutsSection; }
    QWidget *localCards() const { return m_localCards; }
    QWidget *cloudCard() const { return m_cloudCard; }
    QWidget *updatesSection() const { return m_updatesSection; }
    QPushButton *testRemoteButton() const;
    QLabel *remoteStatusLabel() const { return m_remoteStatusTitle; }
    QLabel *exportStatusLabel() const { return m_exportStatus; }
    QLabel *deleteStatusLabel() const { return m_deleteStatus; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    void setAdvancedExpanded(bool expanded);
    // The deletion alert, opened with open(); its "Delete Account" starts the deletion.
    void showDeleteConfirmation();
    QWidget *deleteConfirmation() const { return m_deleteAlert; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The glyphs and the red drawn from the pane's palette, which arrives after building.
    void refreshPaletteDependents();
    QWidget *buildAccountSection();
    QWidget *buildAppGroup();
    QWidget *buildConnectionSection();
    QWidget *buildLocalCards();
    QWidget *buildCloudCard();
    QWidget *buildRemoteCard();
    QWidget *buildHealthRow();
    QWidget *buildDataSection();
    QWidget *buildUpdatesSection();
    QWidget *buildLegalSection();

    void refreshAccount();
    void refreshSwitches();
    void refreshConnection();
    void refreshRemoteFields();
    void refreshRemoteStatus();
    void refreshControlBlock();
    void refreshInstaller();
    void refreshReadiness();
    void refreshHealth();
    void refreshData();
    void remoteCardVisibility(bool visible);
    void openUserGuide();
    void startExport();

    Dependencies m_deps;
    GeneralSettingsModel *m_model;
    std::unique_ptr<GatewayDiscoveryModel> m_discovery;
    bool m_discoveryRunning = false;

    // account
    QWidget *m_signedOutCard = nullptr;
    QWidget *m_signedInCard = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_accountTitle = nullptr;
    StatusDot *m_accountDot = nullptr;
    QLabel *m_modeLabel = nullptr;
    QLabel *m_sessionsLabel = nullptr;
    QLabel *m_channelsLabel = nullptr;
    QWidget *m_channelsBox = nullptr;

    // switches
    SettingsToggleRow *m_active = nullptr;
    SettingsToggleRow *m_launchAtLogin = nullptr;
    SettingsToggleRow *m_dockIcon = nullptr;
    SettingsToggleRow *m_animations = nullptr;
    SettingsToggleRow *m_canvas = nullptr;
    SettingsToggleRow *m_camera = nullptr;
    SettingsToggleRow *m_bridge = nullptr;
    SettingsToggleRow *m_debug = nullptr;
    QButtonGroup *m_appearance = nullptr;
    // The desktop's shortcuts (Wayland), or the commands standing in for a refused Alt+Space (X).
    DesktopShortcutNoteView *m_shortcutsNote = nullptr;
    QWidget *m_shortcutsSection = nullptr;

    // connection
    QComboBox *m_modePicker = nullptr;
    QLabel *m_unconfiguredNote = nullptr;
    QWidget *m_localCards = nullptr;
    QWidget *m_installerCard = nullptr;
    QWidget *m_cloudCard = nullptr;
    QWidget *m_remoteCard = nullptr;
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

    // local cards
    StatusDot *m_installerDot = nullptr;
    QLabel *m_installerMessage = nullptr;
    QLabel *m_installerVersion = nullptr;
    QLabel *m_installerNode = nullptr;
    QLabel *m_installerDetails = nullptr;
    QLabel *m_installerFailure = nullptr;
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

    // data
    QLabel *m_exportStatus = nullptr;
    QWidget *m_deleteBox = nullptr;
    QPushButton *m_deleteButton = nullptr;
    // Buttons whose glyph is drawn in the button text colour.
    QList<QPushButton *> m_glyphButtons;
    QLabel *m_deleteStatus = nullptr;
    QPointer<QWidget> m_deleteAlert;
    QWidget *m_updatesSection = nullptr;
};

} // namespace vantrel
