#pragma once
// The global hot key Alt+Space, which toggles the chat panel, and, where the desktop binds keys
// itself (Wayland), the shortcut that shows the main window.
//
// Registered once at launch and unregistered at termination. A second registration while one
// is active keeps the first handler. The press handlers are always deferred to the event loop.

#include "Vantrel/Platform/HotkeyBackend.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vantrel {

class DesktopShortcuts;
struct DesktopShortcutRoutes;

class GlobalHotkey : public QObject
{
    Q_OBJECT
public:
    // The action that shows the main window (it has no key of its own).
    static inline const QString mainWindowAction = QStringLiteral("app.mainWindow");

    explicit GlobalHotkey(std::unique_ptr<HotkeyBackend> backend, QObject *parent = nullptr);
    ~GlobalHotkey() override;

    // The process-wide instance; its backend is chosen by the display system.
    static GlobalHotkey &shared();
    // Picks the backend for the session: the desktop's shortcuts on a Wayland session (with
    // `desktop` and the caller's routes; nothing without them), X11 grabs under xcb, nothing
    // elsewhere.
    static std::unique_ptr<HotkeyBackend> makePlatformBackend(
        DesktopShortcuts *desktop = nullptr, const DesktopShortcutRoutes *routes = nullptr);
    // What this hot key's grabs stand for among the desktop's shortcuts.
    static DesktopShortcutRoutes desktopRoutes();

    void registerHandler(std::function<void()> handler);
    // Shows the main window on the desktop's shortcut, where there is one.
    void registerMainWindowHandler(std::function<void()> handler);
    void unregister();
    bool isRegistered() const { return m_registered; }
    // Whether the X server refused Alt+Space at the last registration: another program (usually
    // the window manager, whose window menu it opens) holds it. The settings then offer the
    // commands to bind instead.
    bool isRefused() const { return m_refused; }

Q_SIGNALS:
    void registrationChanged();

private:
    std::function<void()> deferred(std::function<void()> GlobalHotkey::*handler);

    std::unique_ptr<HotkeyBackend> m_backend;
    std::function<void()> m_handler;
    std::function<void()> m_mainWindowHandler;
    bool m_registered = false;
    bool m_refused = false;
    bool m_mainWindowRegistered = false;
};

} // namespace vantrel
