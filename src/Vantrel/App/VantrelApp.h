#pragma once
// The application as a whole: the tray icon, the status-item hooks and the delegate over the
// shared instances the composition root (AppRoot) installed; runs the launch and termination
// sequences around the event loop.

#include "Vantrel/StatusItem/Widgets/StatusItemController.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace vantrel {

class AppDelegate;
class AppLifecycleServices;
class StatusItemHooks;

class VantrelApp : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QStringList arguments;
        std::shared_ptr<AppLifecycleServices> services; // none: the app's own
        bool installSignalWatcher = true;
        bool registerHotkey = true;
        // The tray's menu and activity; the app fills in the chat toggle.
        StatusItemController::Parts statusItemParts;
        // Called once the tray exists, so the services can feed its inputs.
        std::function<void(StatusItemHooks &)> attachStatusItem;
    };

    explicit VantrelApp(Options options, QObject *parent = nullptr);
    ~VantrelApp() override;

    // Queues the launch sequence; the termination sequence runs when the app is about to quit.
    void start();

    AppDelegate &delegate() const { return *m_delegate; }
    StatusItemHooks &statusItem() const { return *m_statusItem; }
    StatusItemController &tray() const { return *m_tray; }

Q_SIGNALS:
    // The tray icon is shown (or the platform has no tray, in which case it never is).
    void statusItemShown();
    // Once: the tray is shown and the control channel is connected.
    void ready();

private:
    void checkReady();

    std::unique_ptr<AppDelegate> m_delegate;
    StatusItemHooks *m_statusItem = nullptr;
    StatusItemController *m_tray = nullptr;
    std::shared_ptr<AppLifecycleServices> m_services;
    bool m_terminated = false;
    bool m_statusItemShown = false;
    bool m_ready = false;
};

} // namespace vantrel
