#pragma once
// The Debug tab of the settings window: a scrolling page with a header and the sections
// "Gateway startup", "App", "Gateway", "Logs", "Ports", "Paths", "Quick actions", "Canvas" and
// "Experiments". It draws the state of a DebugSettingsController, of the local gateway's
// manager, the health store and the app state, and calls the controller and the debug actions.
//
// Paths, listener commands, gateway output and evaluation results are plain text, selectable.
// The deep-link key is shown masked until the user reveals it. Dialogs (the kill confirmation,
// alerts, the catalog chooser) open without a nested event loop; every outside effect is a
// replaceable member of Dependencies so that tests and screenshots run without side effects.

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vantrel {

class AppState;
class DebugSettingsController;
class GatewayProcessManager;
class HealthStore;
class SettingsToggleRow;

class DebugSettings : public QScrollArea
{
    Q_OBJECT
public:
    struct Dependencies
    {
        DebugSettingsController *controller = nullptr; // default: one of its own
        AppState *state = nullptr; // default: the shared state
        GatewayProcessManager *gateway = nullptr; // default: the shared manager
        HealthStore *health = nullptr; // default: the shared store, if any
        // A design preview: the model catalog and the session store path are not loaded.
        bool preview = false;
        // True when the user chose the destructive button.
        std::function<QCoro::Task<bool>(QString title, QString text)> confirmKill;
        std::function<void(QString title, QString text)> alert;
        // Offers the catalog file chooser; calls back with the chosen file or nothing.
        std::function<void(QString startFolder, std::function<void(std::optional<QString>)> done)> chooseFile;
        std::function<void(QString path)> reveal; // shows a file in the file manager
        std::function<bool(const QString &folder)> openFolder;
        std::function<void(const QString &text)> copy; // to the clipboard
        std::function<void()> sendTestNotification;
        std::function<void()> openAgentEvents;
        std::function<void()> restartGateway;
        std::function<void()> restartApp;
        std::function<void()> restartOnboarding;
        std::optional<QString> cliPath; // default: the installed command-line tool
        QString binaryPath; // default: this executable
        qint64 pid = 0; // default: this process
    };

    explicit DebugSettings(QWidget *parent = nullptr);
    explicit DebugSettings(Dependencies dependencies, QWidget *parent = nullptr);
    ~DebugSettings() override;

    DebugSettingsController *controller() const { return m_controller; }
    // For tests: finds a button by its text.
    QPushButton *button(const QString &text) const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildGatewayServiceSection();
    QWidget *buildAppSection();
    QWidget *buildGatewaySection();
    QWidget *buildLogsSection();
    QWidget *buildPortsSection();
    QWidget *buildPathsSection();
    QWidget *buildQuickActionsSection();
    QWidget *buildCanvasSection();
    QWidget *buildExperimentsSection();

    void refresh();
    void refreshGateway();
    void refreshHealth();
    void rebuildReports();
    QCoro::Task<void> askKill(qint32 pid, QString command);
    void applyTones();

    Dependencies m_deps;
    DebugSettingsController *m_controller = nullptr;
    bool m_shownOnce = false;

    SettingsToggleRow *m_attachOnly = nullptr;
    QLabel *m_attachError = nullptr;
    QLabel *m_healthDot = nullptr;
    QLabel *m_healthText = nullptr;
    QLineEdit *m_cliPath = nullptr;
    QLabel *m_gatewayStatus = nullptr;
    QLineEdit *m_keyField = nullptr;
    QPushButton *m_keyReveal = nullptr;
    QPlainTextEdit *m_gatewayLog = nullptr;
    QPushButton *m_restartGateway = nullptr;
    QComboBox *m_logLevel = nullptr;
    QCheckBox *m_fileLog = nullptr;
    QProgressBar *m_portBusy = nullptr;
    QPushButton *m_checkPorts = nullptr;
    QPushButton *m_resetTunnel = nullptr;
    QLabel *m_killStatus = nullptr;
    QLabel *m_tunnelStatus = nullptr;
    QLabel *m_portHint = nullptr;
    QVBoxLayout *m_reports = nullptr;
    QLineEdit *m_rootField = nullptr;
    QLineEdit *m_storeField = nullptr;
    QLabel *m_storeNote = nullptr;
    QLabel *m_catalogPath = nullptr;
    QPushButton *m_reloadModels = nullptr;
    QLabel *m_catalogStatus = nullptr;
    QPushButton *m_debugVoice = nullptr;
    QLabel *m_debugVoiceLine = nullptr;
    QLineEdit *m_canvasKey = nullptr;
    QLineEdit *m_canvasJs = nullptr;
    QLineEdit *m_canvasStatus = nullptr;
    QLineEdit *m_canvasEval = nullptr;
    QWidget *m_snapshotRow = nullptr;
    QLineEdit *m_snapshotPath = nullptr;
    QLabel *m_canvasError = nullptr;
    QComboBox *m_iconOverride = nullptr;
    QList<QLabel *> m_errorLabels;
    QString m_reportsSignature;
    bool m_reportsDark = false;
};

} // namespace vantrel
