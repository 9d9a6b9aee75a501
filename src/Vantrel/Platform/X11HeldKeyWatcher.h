#pragma once
// Whether one key is held, system-wide, on X11: XInput2 raw key events selected on the root
// window of a connection of its own. Raw events leave the key to whichever program has the
// focus (nothing is grabbed) and reach this watcher whichever window is focused. Only events of
// the watched key's code are looked at; every other key event is dropped unread. Repeats of
// the same state (several devices, auto-repeat) are reported once.

#include <QtGlobal>

#include <functional>
#include <memory>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace vantrel {

class X11HeldKeyWatcher
{
public:
    // Watches the key of `keysym` on DISPLAY; none without a display, XInput 2 or a key code.
    static std::unique_ptr<X11HeldKeyWatcher> start(quint32 keysym, std::function<void(bool down)> changed);
    ~X11HeldKeyWatcher();

    X11HeldKeyWatcher(const X11HeldKeyWatcher &) = delete;
    X11HeldKeyWatcher &operator=(const X11HeldKeyWatcher &) = delete;

private:
    X11HeldKeyWatcher(Display *display, int opcode, int keycode, std::function<void(bool down)> changed);
    void readEvents();

    Display *m_display;
    int m_opcode;
    int m_keycode;
    bool m_down = false; // only changes are reported
    std::function<void(bool down)> m_changed;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vantrel
