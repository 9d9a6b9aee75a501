#pragma once
// The composition root: creates the app's shared instances in a fixed order, installs each as
// its type's shared() instance, builds the services, the status menu and the app over them,
// and on destruction uninstalls and destroys them in reverse. The executable makes one after
// the QApplication and lets it go before; the end-to-end test makes one the same way.
//
// The log (the logging facade and its diagnostics file) and the chat stream trace stay
// process-wide: they are written to until the process ends, by this root's teardown too.

#include "Vantrel/Canvas/CanvasSurface.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

class AppState;

class AppServices;
class KeychainBackend;
class VantrelApp;

class AppRoot
{
public:
    struct Options
    {
        QStringList arguments;
        // The secret store; none: the one already installed stays.
        std::shared_ptr<KeychainBackend> keychain;
        bool installSignalWatcher = true;
        bool registerHotkey = true;
        // Tests on a shared machine leave other listeners on the gateway port alone and never
        // install the gateway's service.
        bool sweepPorts = true;
        bool ensureLaunchAgent = true;
        // Unset: decided from the session bus.
        std::optional<bool> widgetRows;
        // The canvas panel's web view (its library links Qt WebEngine); none: no canvas.
        CanvasSurfaceFactory canvasSurfaces;
    };

    explicit AppRoot(Options options);
    ~AppRoot();
    AppRoot(const AppRoot &) = delete;
    AppRoot &operator=(const AppRoot &) = delete;

    VantrelApp &app() const { return *m_app; }
    AppServices &services() const { return *m_services; }

    // Queues the launch sequence.
    void start();

private:
    // Takes `object`, installs it as T's shared instance, and queues its uninstall and
    // destruction for the teardown.
    template<typename T> T &own(std::unique_ptr<T> object);
    // Installs `instance`, owned elsewhere in the root, as T's shared instance until the teardown.
    template<typename T> void share(T &instance);
    void atTeardown(std::function<void()> step);
    // Talk mode's overlay, loop and controller, wired to the chat panel and the main window.
    void setUpTalkMode(AppState &state);

    std::vector<std::function<void()>> m_teardown;
    std::shared_ptr<AppServices> m_services;
    VantrelApp *m_app = nullptr;
};

} // namespace vantrel
