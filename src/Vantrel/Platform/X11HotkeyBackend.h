#pragma once
// Alt+Space as a passive key grab on the X11 root window, over a connection of its own.
//
// The grab is made for every combination of the lock modifiers (NumLock, CapsLock), since X
// matches modifiers exactly. Events are read from the connection's descriptor on the event loop.

#include "HotkeyBackend.h"

#include <QByteArray>

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace vantrel {

class X11HotkeyBackend final : public HotkeyBackend
{
public:
    // Opens a connection to the display (DISPLAY when empty); nothing when that fails.
    static std::unique_ptr<X11HotkeyBackend> connect(const QByteArray &display = {});
    ~X11HotkeyBackend() override;

    bool grab(std::function<void()> pressed) override;
    void ungrab() override;

    // The modifier masks the grab covers; exposed for tests.
    static QList<quint16> grabModifierMasks(quint16 alt, quint16 numLock, quint16 capsLock);

private:
    explicit X11HotkeyBackend(xcb_connection_t *connection);
    void readEvents();
    quint16 maskOfKeysym(quint32 keysym) const;

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint8 m_keycode = 0;
    QList<quint16> m_masks;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_pressed;
};

} // namespace vantrel
