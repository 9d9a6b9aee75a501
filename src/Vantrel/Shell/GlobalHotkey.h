#pragma once
// The global hot key Alt+Space, which toggles the chat panel.
//
// Registered once at launch and unregistered at termination. A second registration while one
// is active keeps the first handler. The press handler is always deferred to the event loop.

#include "Vantrel/Platform/HotkeyBackend.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vantrel {

class GlobalHotkey : public QObject
{
    Q_OBJECT
public:
    explicit GlobalHotkey(std::unique_ptr<HotkeyBackend> backend, QObject *parent = nullptr);
    ~GlobalHotkey() override;

    // The process-wide instance; its backend is chosen by the display system.
    static GlobalHotkey &shared();
    // Picks the backend for the running platform: X11 grabs under xcb, nothing elsewhere.
    static std::unique_ptr<HotkeyBackend> makePlatformBackend();

    void registerHandler(std::function<void()> handler);
    void unregister();
    bool isRegistered() const { return m_registered; }

private:
    std::unique_ptr<HotkeyBackend> m_backend;
    std::function<void()> m_handler;
    bool m_registered = false;
};

} // namespace vantrel
