#pragma once
// The General settings pane: the account card, the app switches with the connection section
// between them (where the gateway runs: local with its installer, readiness and health cards;
// hosted; remote over SSH or a direct URL with discovered gateways and "Test remote"), the
// appearance, the user guide, exporting all conversations, deleting the account, the legal
// links and Quit. The logic lives in GeneralSettingsModel; this view only shows it and binds
// the plain switches to the shared AppState. The account card, the connection section (with
// its remote card) and "Your Data" are widgets of their own. Every text from outside is plain
// text. Main thread only.

#include "Vantrel/GeneralPane/GeneralSettingsModel.h"

#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace vantrel {

class DesktopShortcutNoteView;

class ControlChannel;
class GatewayDiscoveryModel;
class GeneralAccountSection;
class GeneralConnectionSection;
class GeneralDataSection;
class HeartbeatStore;
class SettingsToggleRow;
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

    GeneralSettingsModel &model() const { return *m_model; }
    GatewayDiscoveryModel *discovery() const;

    // ---- for tests and screenshots ----
    QWidget *signedInCard() const;
    QWidget *signedOutCard() const;
    QWidget *remoteCard() const;
    // The desktop's shortcuts (Wayland sessions), or the commands to bind where another program
    // holds Alt+Space (X; shown only then); none elsewhere.
    DesktopShortcutNoteView *shortcutsNote() const { return m_shortcutsNote; }
    QWidget *shortcutsSection() const { return m_shortcutsSection; }
    QWidget *localCards() const;
    QWidget *cloudCard() const;
    QWidget *updatesSection() const { return m_updatesSection; }
    QPushButton *testRemoteButton() const;
    QLabel *remoteStatusLabel() const;
    QLabel *exportStatusLabel() const;
    QLabel *deleteStatusLabel() const;
    QPushButton *deleteButton() const;
    void setAdvancedExpanded(bool expanded);
    // The deletion alert, opened with open(); its "Delete Account" starts the deletion.
    void showDeleteConfirmation();
    QWidget *deleteConfirmation() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The glyphs and the red drawn from the pane's palette, which arrives after building.
    void refreshPaletteDependents();
    QWidget *buildAppGroup();
    QWidget *buildUpdatesSection();
    QWidget *buildLegalSection();

    void refreshSwitches();
    void openUserGuide();

    Dependencies m_deps;
    GeneralSettingsModel *m_model;
    GeneralAccountSection *m_account = nullptr;
    GeneralConnectionSection *m_connection = nullptr;
    GeneralDataSection *m_data = nullptr;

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
    // Buttons whose glyph is drawn in the button text colour.
    QList<QPushButton *> m_glyphButtons;
    QWidget *m_updatesSection = nullptr;
};

} // namespace vantrel
