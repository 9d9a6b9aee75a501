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
    // window comes to the front (restored when minimised), made on first use.
    void show();
    // Says in the shown onboarding window why it came forward instead of what the user asked
    // for; nothing while it is not shown. `noteView` puts the note in the window (a view).
    void showNote(const QString &note);
    void setNoteView(std::function<void(const QString &note)> noteView) { m_noteView = std::move(noteView); }

private:
    Dependencies m_deps;
    bool m_shouldContinueAfterSignIn = false;
    QPointer<QWindow> m_window;
    std::function<void(const QString &)> m_noteView;
};

} // namespace vantrel
