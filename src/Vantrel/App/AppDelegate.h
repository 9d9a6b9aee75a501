#pragma once
// Starts the application's services in a fixed order once the event loop runs, routes the
// URLs and arguments the app is asked to open, and stops the services in a fixed order.
//
// Steps that are "queued" run from the event loop after the launch call returns, in the order
// they were queued, each up to its first suspension. A termination signal, from the moment it
// comes (ProcessEnding), skips every step of the launch that has not run yet.

#include "AppLifecycleServices.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace vantrel {

class AppState;
class GlobalHotkey;
class TerminationSignalWatcher;
class UpdaterProviding;

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::shared_ptr<AppLifecycleServices> services;
        AppState *state = nullptr; // none: the connection mode is not applied at start
        GlobalHotkey *hotkey = nullptr;
        TerminationSignalWatcher *signalWatcher = nullptr;
        // Handles one "vantrel" link, as the text received, that no sign-in callback claimed
        // (a link it cannot read included: the user is told).
        std::function<QCoro::Task<void>(QString)> handleDeepLink;
        QStringList arguments;
        int cliPromptDelayMs = 1000;
        int primaryWindowDelayMs = 500;
    };

    explicit AppDelegate(Dependencies dependencies, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Exact, case-sensitive whole-argument flags.
    static bool wantsAttachOnly(const QStringList &arguments);
    static bool wantsChat(const QStringList &arguments);

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Opens "vantrel:" links strictly one after another, each as the text received (the
    // sign-in callback is matched on that text; the deep links read it, or say they cannot).
    void openLinks(const QStringList &links);
    // Arguments forwarded by a second start: its "vantrel:" URLs, its chat flag, and the chat
    // and push-to-talk commands of the desktop's keyboard settings.
    void handleForwardedArguments(const QStringList &arguments);
    // The desktop asked to show the app again; answers true.
    bool applicationShouldHandleReopen();
    void showSettingsWindow();
    // Obtains the main session key and toggles the chat panel with it.
    void toggleChatPanel();
    // Runs the attach-only flags; called once at start, before the launch.
    void applyAttachOnlyOverrideIfNeeded();

    UpdaterProviding &updater() const { return *m_updater; }
    bool hasLaunched() const { return m_launched; }

private:
    QCoro::Task<void> startServices();
    QCoro::Task<void> openLinksInOrder(QStringList links);
    QCoro::Task<QString> chatSessionKey();
    void showChatWhenKeyed(const QString &what);
    void withChatSessionKey(void (AppLifecycleServices::*action)(const QString &), const QString &what);
    void queue(std::function<void()> step);
    void later(int delayMs, std::function<void()> step);

    Dependencies m_deps;
    std::unique_ptr<UpdaterProviding> m_updater;
    bool m_launched = false;
    bool m_observingAuth = false;
};

} // namespace vantrel
