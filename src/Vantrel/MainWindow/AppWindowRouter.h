#pragma once
// Which primary window the user sees: the main window once an account is signed in and
// onboarding was seen (and onboarding does not continue after a sign-in), else onboarding.
// Shows that one, hides the other (the main window is hidden, never closed) and closes the
// other ordinary windows. Keeps no state: the inputs (AuthStore, AppState, OnboardingController,
// the main window presenter) are read afresh on every call.
//
// Never closed by the routing: hidden windows, the kept window, modal windows and dialogs of any
// modality (alerts, approval and pairing prompts, file dialogs: closing one would answer it for
// the user), popups, tooltips, tool windows (our panels are tool windows, or carry the window
// property "vantrelPanel"), and windows whose class name names a status bar or menu bar.

#include <QList>
#include <QString>

#include <functional>

class QWindow;

namespace vantrel {

namespace AppWindowRouter {

// What the closing rule looks at of one window.
struct WindowFacts
{
    bool visible = false;
    bool isKept = false;
    bool isModal = false;
    // A dialog window: an alert, a prompt, a file dialog; modal or not.
    bool isDialog = false;
    // Popups, tooltips, tool windows, splash screens, sheets, drawers, the desktop.
    bool isPanelType = false;
    bool isOwnPanel = false;
    QString className;
};

bool shouldCloseWindow(const WindowFacts &window);
WindowFacts factsOf(QWindow *window, QWindow *kept);

// What the user asked to see.
enum class WindowRequest { mainWindow, chat, settings };

// The note onboarding shows when it came forward instead of `request`.
QString onboardingNote(WindowRequest request);
// A window the user asked for (the main window, its chat, its settings). While onboarding runs
// it comes to the front instead and says why, and the answer is true: the caller shows nothing
// more. False when the main window may open.
bool showOnboardingInsteadOf(WindowRequest request);

bool isMainWindowAllowed(bool signedIn, bool shouldContinueAfterSignIn, bool onboardingSeen);
// From the shared AuthStore, OnboardingController and AppState.
bool isMainWindowAllowed();

void showPrimaryWindowForCurrentAuthState();
// The primary window on screen (onboarding or the main window), which a prompt of the app's own
// stands over; none when neither shows.
QWindow *shownPrimaryWindow();
// Stores that onboarding was completed ("vantrel.onboardingSeen", "vantrel.onboardingVersion").
void markOnboardingComplete();
// Closes the application's windows the rule above allows, keeping `kept` (may be none).
void closeExtraneousWindows(QWindow *kept);

inline constexpr int onboardingVersion = 7;

} // namespace AppWindowRouter

} // namespace vantrel
