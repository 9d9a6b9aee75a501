#pragma once
// The onboarding window until onboarding itself exists: "Welcome to Vantrel" with the sign-in
// page and a Next button that is enabled once the account is signed in. Next finishes
// onboarding (the host's `next`). Deletes itself when closed.

#include <QWidget>

#include <functional>

class QPushButton;

namespace vantrel {

class AuthStore;
class SignInFlow;
class SignInPage;

class OnboardingSignInWindow : public QWidget
{
    Q_OBJECT
public:
    OnboardingSignInWindow(AuthStore &store, SignInFlow &flow, std::function<void()> next, QWidget *parent = nullptr);

    SignInPage *page() const { return m_page; }
    QPushButton *nextButton() const { return m_next; }

private:
    SignInPage *m_page;
    QPushButton *m_next;
};

} // namespace vantrel
