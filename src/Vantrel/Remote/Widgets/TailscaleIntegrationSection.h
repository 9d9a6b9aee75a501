#pragma once
// The "Tailscale (dashboard access)" card of the General settings pane: Tailscale's state,
// the exposure mode, the dashboard address on the tailnet and the password that Serve with
// credentials and Funnel need. Everything it edits goes through TailscaleExposureSettings;
// the Tailscale state and links come from TailscaleService. Outside local mode the card is
// shown but disabled. While shown it refreshes Tailscale's state every statusInterval.

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vantrel {

class TailscaleExposureSettings;
class TailscaleService;
class ShownToUser;

class TailscaleIntegrationSection : public QFrame
{
    Q_OBJECT
public:
    TailscaleIntegrationSection(TailscaleExposureSettings *settings, TailscaleService *service,
        std::chrono::milliseconds statusInterval = std::chrono::seconds(5), QWidget *parent = nullptr);

    bool isStatusTimerActive() const { return m_statusTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void firstAppearance();
    void startStatusCheck();
    void startApply();
    static QCoro::Task<void> appear(QPointer<TailscaleIntegrationSection> self,
        QPointer<TailscaleExposureSettings> settings, QPointer<TailscaleService> service);

    TailscaleExposureSettings *m_settings;
    TailscaleService *m_service;
    QTimer m_statusTimer;
    ShownToUser *m_shown = nullptr;
    bool m_appeared = false;
    bool m_checkedOnce = false;

    QWidget *m_body = nullptr;
    QLabel *m_statusDot = nullptr;
    QLabel *m_statusText = nullptr;
    QWidget *m_installRow = nullptr;
    QWidget *m_modeBox = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QLabel *m_modeHelp = nullptr;
    QLabel *m_urlCaption = nullptr;
    QPushButton *m_urlLink = nullptr;
    QLabel *m_startHint = nullptr;
    QPushButton *m_startButton = nullptr;
    QCheckBox *m_requireCredentials = nullptr;
    QLabel *m_serveNote = nullptr;
    QLabel *m_funnelNote = nullptr;
    QWidget *m_authFields = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_localOnlyNote = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace vantrel
