#pragma once
// The closing page, "All set": the account (e-mail, or "Signed in"; signed out, it says so and
// offers the way to the sign-in page, which finishing needs), the Telegram block
// (connect button, QR pairing, connected), the web dashboard on the account web site, and the
// "Launch at login" switch bound to the app state (its setter applies the login item). Each
// time the page becomes the current page it asks the account service for the Telegram status.

#include <QWidget>

class QCheckBox;
class QLabel;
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

    QLabel *subtitle() const { return m_subtitle; }
    OnboardingServiceRows::ConnectedServiceRow *accountRow() const { return m_account; }
    // "Sign in to finish", shown while signed out.
    QPushButton *signInButton() const { return m_signIn; }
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
    QLabel *m_subtitle;
    OnboardingServiceRows::ConnectedServiceRow *m_account;
    QPushButton *m_signIn;
    OnboardingTelegramBlock *m_telegram;
    QPushButton *m_dashboard;
    QCheckBox *m_launch = nullptr;
    bool m_wasCurrent = false;
};

} // namespace vantrel
