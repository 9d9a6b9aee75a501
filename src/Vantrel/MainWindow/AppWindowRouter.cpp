#include "AppWindowRouter.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/MainWindow/MainWindowPresenter.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/DockIconManager.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace vantrel::AppWindowRouter {

namespace {

const QString onboardingVersionKey = QStringLiteral("vantrel.onboardingVersion");

void updateDockVisibilityLater()
{
    if (DockIconManager *dock = SharedInstance<DockIconManager>::current())
        dock->updateDockVisibility(); // queued by the manager itself
}

} // namespace

bool shouldCloseWindow(const WindowFacts &w)
{
    if (!w.visible || w.isKept || w.isModal || w.isDialog || w.isPanelType || w.isOwnPanel)
        return false;
    return !w.className.contains(QLatin1String("StatusBar")) && !w.className.contains(QLatin1String("MenuBar"));
}

WindowFacts factsOf(QWindow *window, QWindow *kept)
{
    WindowFacts facts;
    const Qt::WindowType type = window->type();
    facts.visible = window->isVisible();
    facts.isKept = kept && window == kept;
    facts.isModal = window->modality() != Qt::NonModal;
    facts.isDialog = type == Qt::Dialog;
    facts.isPanelType = type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen
        || type == Qt::Drawer || type == Qt::Sheet || type == Qt::Desktop || type == Qt::SubWindow;
    facts.isOwnPanel = window->property("vantrelPanel").toBool();
    facts.className = QString::fromLatin1(window->metaObject()->className());
    return facts;
}

bool isMainWindowAllowed(bool signedIn, bool shouldContinueAfterSignIn, bool onboardingSeen)
{
    return signedIn && !shouldContinueAfterSignIn && onboardingSeen;
}

bool isMainWindowAllowed()
{
    const AuthStore *auth = SharedInstance<AuthStore>::current();
    const OnboardingController *onboarding = SharedInstance<OnboardingController>::current();
    const AppState *state = SharedInstance<AppState>::current();
    return isMainWindowAllowed(auth && auth->isSignedIn(), onboarding && onboarding->shouldContinueAfterSignIn(),
        state && state->onboardingSeen());
}

QString onboardingNote(WindowRequest request)
{
    switch (request) {
    case WindowRequest::settings:
        return QCoreApplication::translate("AppWindowRouter", "Finish setup to open Settings.");
    case WindowRequest::chat:
        return QCoreApplication::translate("AppWindowRouter", "Finish setup to open the chat.");
    case WindowRequest::mainWindow:
        break;
    }
    return QCoreApplication::translate("AppWindowRouter", "Finish setup to open Vantrel.");
}

bool showOnboardingInsteadOf(WindowRequest request)
{
    if (isMainWindowAllowed())
        return false;
    showPrimaryWindowForCurrentAuthState();
    if (OnboardingController *onboarding = SharedInstance<OnboardingController>::current())
        onboarding->showNote(onboardingNote(request));
    return true;
}

void showPrimaryWindowForCurrentAuthState()
{
    MainWindowPresenter *main = SharedInstance<MainWindowPresenter>::current();
    OnboardingController *onboarding = SharedInstance<OnboardingController>::current();
    if (isMainWindowAllowed()) {
        if (onboarding) {
            if (QWindow *window = onboarding->window())
                window->close();
            onboarding->setWindow(nullptr);
        }
        if (!main)
            return;
        main->show(std::nullopt, true);
        closeExtraneousWindows(main->window());
        return;
    }
    if (main && main->window()) {
        main->orderOut();
        updateDockVisibilityLater();
    }
    if (!onboarding)
        return;
    onboarding->show();
    closeExtraneousWindows(onboarding->window());
}

QWindow *shownPrimaryWindow()
{
    if (const OnboardingController *onboarding = SharedInstance<OnboardingController>::current()) {
        if (QWindow *window = onboarding->window(); window && window->isVisible())
            return window;
    }
    if (const MainWindowPresenter *main = SharedInstance<MainWindowPresenter>::current()) {
        if (QWindow *window = main->window(); window && window->isVisible())
            return window;
    }
    return nullptr;
}

void markOnboardingComplete()
{
    const std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    defaults->setBool(AppDefaultsKeys::onboardingSeen, true);
    defaults->set(onboardingVersionKey, UserDefaults::Value(qint64(onboardingVersion)));
    if (AppState *state = SharedInstance<AppState>::current())
        state->setOnboardingSeen(true);
}

void closeExtraneousWindows(QWindow *kept)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // Closing one window may close or delete others: hold each by a guarded pointer.
    QList<QPointer<QWindow>> windows;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        windows.append(window);
    for (const QPointer<QWindow> &window : windows) {
        if (window && shouldCloseWindow(factsOf(window, kept)))
            window->close();
    }
}

} // namespace vantrel::AppWindowRouter
