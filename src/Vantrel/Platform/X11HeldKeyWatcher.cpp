#include "X11HeldKeyWatcher.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <optional>

namespace vantrel {

std::unique_ptr<X11HeldKeyWatcher> X11HeldKeyWatcher::start(quint32 keysym, std::function<void(bool down)> changed)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2; // raw events of master devices reach root selections from 2.1 on
    const int keycode = XKeysymToKeycode(display, KeySym(keysym));
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)
        || XIQueryVersion(display, &major, &minor) != Success || keycode == 0) {
        XCloseDisplay(display);
        return nullptr;
    }
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    XIEventMask eventMask;
    eventMask.deviceid = XIAllMasterDevices;
    eventMask.mask_len = sizeof(mask);
    eventMask.mask = mask;
    XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1);
    XFlush(display);
    return std::unique_ptr<X11HeldKeyWatcher>(new X11HeldKeyWatcher(display, opcode, keycode, std::move(changed)));
}

X11HeldKeyWatcher::X11HeldKeyWatcher(Display *display, int opcode, int keycode, std::function<void(bool down)> changed)
    : m_display(display)
    , m_opcode(opcode)
    , m_keycode(keycode)
    , m_changed(std::move(changed))
    , m_notifier(std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read))
{
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

X11HeldKeyWatcher::~X11HeldKeyWatcher()
{
    m_notifier.reset();
    XCloseDisplay(m_display);
}

void X11HeldKeyWatcher::readEvents()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
            continue;
        std::optional<bool> down;
        if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
            const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
            if (raw->detail == m_keycode)
                down = cookie->evtype == XI_RawKeyPress;
        }
        XFreeEventData(m_display, cookie);
        if (down && *down != m_down && m_changed) {
            m_down = *down;
            const std::function<void(bool)> changed = m_changed;
            changed(*down);
        }
    }
}

} // namespace vantrel
