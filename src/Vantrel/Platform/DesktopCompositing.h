#pragma once
// Whether a compositing manager blends the app's translucent windows with what lies under them.
// Without one (a bare X window manager such as openbox or i3), the transparent pixels of a
// translucent window show as opaque black: overlays draw an opaque shape of their own instead.
//
// Wayland compositors always composite. Under X, a compositing manager owns the selection
// _NET_WM_CM_S<screen> of the screen the app runs on (freedesktop's window manager hints, EWMH); the
// answer is read from the server at each call, so one started or stopped later is seen. Any
// other platform (offscreen) answers false. Main thread.

class QByteArray;

namespace vantrel::DesktopCompositing {

bool isActive();

// The screen number a DISPLAY value names (":1.2" is 2); 0 when it names none.
int screenOfDisplay(const QByteArray &display);

} // namespace vantrel::DesktopCompositing
