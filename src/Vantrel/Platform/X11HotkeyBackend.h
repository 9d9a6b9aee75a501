#pragma once
// Alt+Space as a passive key grab on the X11 root window, over a connection of its own, and
// the named chords (Ctrl+J, Super+J, ...) the same way. A held key (Right Alt) is watched
// through XInput2 raw key events on the root window, which leave the key to every program.
//
// The grab is made for every combination of the lock modifiers (NumLock, CapsLock), since X
// matches modifiers exactly. Events are read from the connection's descriptor on the event loop.

#include "HotkeyBackend.h"

#include <QByteArray>
#include <QHash>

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
    bool grabsFromServer() const override { return true; }
    bool grabChord(const QString &name, HotkeyChord chord, std::function<void()> pressed) override;
    void ungrabChord(const QString &name) override;
    bool watchHeldKey(quint32 keysym, std::function<void(bool down)> changed) override;
    void unwatchHeldKey() override;

    // The modifier masks the grab covers; exposed for tests.
    static QList<quint16> grabModifierMasks(quint16 alt, quint16 numLock, quint16 capsLock);

private:
    explicit X11HotkeyBackend(xcb_connection_t *connection);
    struct Chord
    {
        quint8 keycode = 0;
        quint16 modifier = 0;
        QList<quint16> masks;
        std::function<void()> pressed;
    };
    void readEvents();
    void ensureReading();
    void stopReadingIfIdle();
    quint8 keycodeOf(quint32 keysym) const;
    quint16 maskOfKeysym(quint32 keysym) const;
    QList<quint16> lockMasks(quint16 modifier) const;
    bool grabMasks(quint8 keycode, const QList<quint16> &masks);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint8 m_keycode = 0;
    QList<quint16> m_masks;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_pressed;
    QHash<QString, Chord> m_chords;
    quint16 m_lockMask = 0; // NumLock and CapsLock, read when a chord is grabbed
    std::unique_ptr<class X11HeldKeyWatcher> m_heldKey;
};

} // namespace vantrel
