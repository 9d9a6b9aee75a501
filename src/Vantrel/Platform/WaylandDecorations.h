#pragma once
// Whether Qt's Wayland platform may leave window frames to the compositor.
//
// Qt's Wayland platform asks, for the first window it shows, whether its client-side frames
// could be drawn, and answering that loads the OpenGL driver (Mesa's, with its software
// renderer where there is no GPU): tens of megabytes for an app that draws nothing with
// OpenGL until a web view opens. A compositor that offers the decoration protocol draws the
// frames itself, and Qt asks it to whenever it is offered, so Qt's own frames would never be
// drawn there: the app turns them off before the QGuiApplication exists. Elsewhere (GNOME's
// compositor offers no such protocol) Qt keeps drawing frames. A choice the user made
// (QT_WAYLAND_DISABLE_WINDOWDECORATION) is kept.

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace vantrel::WaylandDecorations {

// The interface names the compositor at `display` (a WAYLAND_DISPLAY value: a socket name in
// XDG_RUNTIME_DIR or an absolute path) announces; none when it cannot be reached.
std::optional<QStringList> compositorGlobals(const QByteArray &display);

// Whether Qt's Wayland platform is the one the app starts with: the first of the names in a
// QT_QPA_PLATFORM value (Qt tries them in turn).
bool waylandPlatformFirst(const QByteArray &qpaPlatform);

// Whether the compositor announcing `globals` draws the frames of windows that ask it to.
bool compositorDrawsFrames(const QStringList &globals);

// Sets QT_WAYLAND_DISABLE_WINDOWDECORATION for this process when the app starts on Qt's Wayland
// platform and the compositor draws frames; call after the platform is chosen.
void applyForProcess();

} // namespace vantrel::WaylandDecorations
