#pragma once
// The onboarding window's controller, as far as the primary window routing needs it: whether
// onboarding continues after a sign-in started from inside it, its window, and show(). The
// window comes from a factory (a view); until onboarding itself exists it is a placeholder.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace vantrel {

class OnboardingController : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // Makes the onboarding window (hidden); the controller shows it.
        std::function<QWindow *()> makeWindow;
        // A Nix-managed installation skips onboarding.
        std::function<bool()> isNixMode;
    };

    explicit OnboardingController(Dependencies dependencies, QObject *parent = nullptr);
    ~OnboardingController() override;

    static OnboardingController &shared();

    // True from a sign-in started inside onboarding until onboarding finishes.
    bool shouldContinueAfterSignIn() const { return m_shouldContinueAfterSignIn; }
    void setShouldContinueAfterSignIn(bool value) { m_shouldContinueAfterSignIn = value; }

    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window) { m_window = window; }

    // Signed in, onboarding seen and not continuing: the primary window routing instead.
    // Nix-managed: onboarding is marked complete and nothing is shown. Otherwise the onboarding
    // window comes to the front, made on first use.
    void show();

private:
    Dependencies m_deps;
    bool m_shouldContinueAfterSignIn = false;
    QPointer<QWindow> m_window;
};

} // namespace vantrel
