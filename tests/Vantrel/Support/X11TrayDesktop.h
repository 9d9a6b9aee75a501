#pragma once
// A desktop of its own for tests that need a real X server: Xvfb, a window manager (openbox,
// where installed or needed), no compositor, and a tray host (trayer) with a panel of 64 x 24 in
// the top-right corner that reserves no strut (or, when asked, keeps its strip free). The test's checks run in a second
// copy of the test binary on that display (its "side"): the application object of the first is bound to the offscreen
// platform for good.
//
// A test pair looks like this: TEST(FooX11Side, Bar) returns at once unless onTraySide(), and
// then checks on the desktop; TEST(FooX11, Bar) skips on the side and otherwise calls
// runOnTrayDesktop("FooX11Side.Bar", ...).

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

struct xcb_connection_t;

namespace vantrel::test {

// Whether this process is a side started by runOnTrayDesktop().
bool onTraySide();

// Starts the desktop and runs the side tests named by `sideFilter` on it; the calling test fails
// with the side's output when they fail, and skips where Xvfb or trayer (or openbox, when
// `needsWindowManager`) is missing. With `panelKeepsItsStrip` the tray host's panel is a dock
// that keeps its strip of the screen free of windows, as desktop panels do.
void runOnTrayDesktop(const QString &sideFilter, bool needsWindowManager, bool panelKeepsItsStrip = false);

// A desktop of a given screen size and display scale: `xftDpi` is written to the X resources as
// GNOME and Plasma do for a scale (120 for 125 %, 144 for 150 %; 0 writes none), and Qt scales the
// side's whole interface by it. The window manager runs and the panel keeps its strip, of
// `panelHeight` pixels (desktops' panels differ, and so does how a scale rounds the free area).
struct ScaledDesktop
{
    QSize screen { 1024, 768 };
    int xftDpi = 0;
    int panelHeight = 24;
    // How long the side may take (ms): longer for a side that starts the app many times.
    int sideLimitMs = 100000;
};
void runOnTrayDesktop(const QString &sideFilter, const ScaledDesktop &desktop);

// On a side whose panel keeps its strip: the screen's free area, once the window manager has read
// the panel's wishes (nothing when it has not within 10 s: "the panel keeps no strip").
std::optional<QRect> freeAreaBesideThePanel();

// Waits until the window manager shows `window` where the app has it and the app is done; the
// calling test fails otherwise, with where the window is.
void waitUntilPlaced(QWidget *window);

// Stops the window manager of the side's desktop until resume() or the pause's end: what the app
// asks meanwhile waits for it, as on a loaded machine (a side only; paused() is false elsewhere).
class WindowManagerPause
{
public:
    WindowManagerPause();
    ~WindowManagerPause();
    WindowManagerPause(const WindowManagerPause &) = delete;
    WindowManagerPause &operator=(const WindowManagerPause &) = delete;

    bool paused() const { return m_pid > 0; }
    void resume();

private:
    int m_pid = 0;
};

// Tells a top-level window where the window manager has it, as a window manager does after it
// moved the window's frame (a synthetic ConfigureNotify): `pixels` is the window's own area on
// the screen, in the server's pixels. A test stands in this way for a window manager's answer
// that arrives late.
void tellWindowWhereItIs(WId window, const QRect &pixels);

// A helper program that is stopped and reaped when the test ends, however it ends.
class OwnedProcess : public QProcess
{
public:
    ~OwnedProcess() override;
};

// Moves and clicks the pointer through XTEST, as a mouse would, and reads what the server has.
class Pointer
{
public:
    Pointer();
    ~Pointer();
    Pointer(const Pointer &) = delete;
    Pointer &operator=(const Pointer &) = delete;

    void moveTo(const QPoint &at);
    void press(int button, const QPoint &at);
    void release(int button, const QPoint &at);
    // Whether the server shows the window: what the app asked for may not have reached it yet.
    bool mapped(WId window);
    // Where the window lies on the screen, as the server has it.
    QRect placeOf(WId window);
    // The window and its ancestors up to the root (id, place in the parent, map state): where a
    // failure to reach a window is explained.
    std::string ancestry(WId window);
    // The top-level window under the pointer, as the server sees it.
    WId topLevelUnderPointer();
    // The deepest window of this process's screen under the pointer (none: 0).
    WId windowUnderPointer();

private:
    void send(int type, int detail, const QPoint &at);

    xcb_connection_t *m_connection;
    quint32 m_root = 0;
};

} // namespace vantrel::test
