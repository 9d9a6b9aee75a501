#pragma once
// The X server's connection the app's windows live on, for what Qt does not say (the window
// manager's frames and free area, a compositor's presence): none on Wayland, and none on the
// offscreen platform, which answers as X11 without a server behind it. The one place that asks
// Qt for it, so that no caller uses a connection that is not there.

struct xcb_connection_t;

namespace vantrel::X11Connection {

xcb_connection_t *get();

// Whether the window lies inside another window rather than directly on the screen's root (an
// icon a tray host has taken into its panel). False without an X server, or when it cannot be read.
bool insideAnotherWindow(unsigned long window);

} // namespace vantrel::X11Connection
