#pragma once
// The closing page, "All set": the account (e-mail, or "Signed in"), the Telegram block
// (connect button, QR pairing, connected), the web dashboard on the account web site, and the
// "Launch at login" switch bound to the app state (its setter applies the login item). Each
// time the page becomes the current page it asks the account service for the Telegram status.

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace vantrel {

class AppState;
class AuthStore;
class OnboardingConnectedServices;
class OnboardingFlow;
class OnboardingTelegramBlock;

namespace OnboardingServiceRows {
class ConnectedServiceRow;
}

class OnboardingReadyPage : public QWidget
{
    Q_OBJECT
public:
    // `auth` none: shown as signed out; `state` none: no launch-at-login switch.
    OnboardingReadyPage(OnboardingFlow &flow, OnboardingConnectedServices &model, AuthStore *auth, AppState *state,
        QWidget *parent = nullptr);

    OnboardingServiceRows::ConnectedServiceRow *accountRow() const { return m_account; }
    OnboardingTelegramBlock *telegram() const { return m_telegram; }
    QPushButton *dashboardButton() const { return m_dashboard; }
    QCheckBox *launchAtLogin() const { return m_launch; }

private:
    void syncAccount();
    void pageMaybeShown();

    OnboardingFlow &m_flow;
    OnboardingConnectedServices &m_model;
    AuthStore *m_auth;
    AppState *m_state;
    OnboardingServiceRows::ConnectedServiceRow *m_account;
    OnboardingTelegramBlock *m_telegram;
    QPushButton *m_dashboard;
    QCheckBox *m_launch = nullptr;
    bool m_wasCurrent = false;
};

} // namespace vantrel
