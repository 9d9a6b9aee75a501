#pragma once
// Windows fitted into their screen's free area, the window manager's frame included: a window
// larger than the free area (a laptop screen, a larger font) is made as small as its minimum
// allows, and one placed partly outside it is moved in. Done as each window is shown, as the app
// moves or resizes a decorated window, and once more when the window manager has framed it.
//
// On X the window manager frames a window after the app has asked to show it. Until then the
// frame is a guess (the frame another window of the app has, else a title bar's worth), and a
// window the window manager has not framed yet takes a move as the place of its own area: the
// frame would reach above it, into a panel's strip. So a window is placed by its own area, and
// fitted again with the real frame once it is shown. Between the request to show it and its
// showing, the window manager may still act on what it read at the request: a change asked for
// then is made once the window shows, rather than raced against it.
//
// Only the app's own windows are fitted: a window Qt makes for itself is placed by Qt or by the
// program that takes it in (the tray icon's window lives inside the tray host's panel, where a
// move into the free area hides it), and a menu or tooltip places itself.
//
// Main thread only. What it keeps about a window lives as long as the window. The app's style
// (AppControlsStyle) hands it every event; without that, the calls below only record what the
// window wants.

#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>
#include <optional>

class QEvent;
class QObject;

namespace vantrel {

class WindowScreenFit
{
public:
    // Fits the window now (nothing for menus, tooltips, maximised or full-screen windows, windows
    // Qt makes for itself, or on a platform with no desktop).
    static void fitOnScreen(QWidget *window);
    // The window's minimum size where its screen's free area has room for it, its frame
    // included, else the free area: a window never needs more than the screen it is on (a
    // laptop at 125 %). Taken up again at each fit; the window's content scrolls below that.
    static void setMinimumSizeOnScreen(QWidget *window, const QSize &minimum);
    // Centres the window on its screen's free area, its frame included (guessed until the
    // window manager has framed it), when it is next shown.
    static void centerOnScreen(QWidget *window);
    // The geometry just set before the window is shown (a restored one) is that of the
    // window's own area, not the place of its frame: fitted as such.
    static void keepOwnArea(QWidget *window);
    // Follows a window's showing, the app's and the window manager's moves and resizes, and the
    // user taking it in hand, and keeps each shown menu inside the free area in the screen's own
    // pixels; `watched` is any object of the app.
    static void onEvent(QObject *watched, QEvent *event);

private:
    // Values tuned on openbox with a docked panel (the desktop the tests and the desktop check
    // run), named here so that they change in one place.
    //
    // How often a window is fitted again while the window manager keeps showing it outside the
    // free area: a window manager that insists on its own place is not fought for ever.
    static constexpr int refits = 4;
    // How often a size the window manager dropped while taking the window in (openbox shows it
    // as it was when asked to show it) is asked again: answers to earlier requests come first.
    static constexpr int asksAgain = 3;
    // How long after a window shows a move of the window manager's is still its late answer to
    // the showing (it arrives after its answer to an earlier request, later on a loaded machine)
    // rather than the user's: a user does not drag a window within its first moments.
    static constexpr qint64 lateAnswerMs = 1500;
    // How often one fit runs again when the window answers its move or resize with one of its
    // own (a window that keeps itself fitted its way).
    static constexpr int fitPasses = 3;
    // How many steps of a point a menu is moved or shortened by to fit the free area in the
    // screen's pixels: rounding at a fractional scale is off by a pixel at most on each edge.
    static constexpr int popupPixelSteps = 4;
    // A frame a window manager draws: a title bar of up to this many text lines, sides of up to
    // that many; Qt reads larger ones while the window manager still rearranges the window.
    static constexpr int titleLinesAtMost = 4;
    static constexpr int sideLinesAtMost = 2;
    // The frame guessed before any window of the app was framed: thin sides and a title bar a
    // text line and this much taller (a common decoration's).
    static constexpr int guessedSide = 4;
    static constexpr int guessedTitleExtra = 12;
    // How many points a window's place or size may be off what was asked under a fractional
    // scale and still be what was asked: the server's pixels round each edge once.
    static constexpr int roundingSlack = 1;
    // A free area smaller than this either way is no desktop to fit a window into (a screen
    // being set up, a work area not announced yet): the window is left alone.
    static constexpr int smallestRoom = 100;

    // What the fit keeps about one window between its events.
    struct State
    {
        // Fits left while the window manager shows the window outside the free area with its
        // real frame (set on a window fitted with a guessed frame, whose fit waits for its
        // showing, or whose fit asked the window manager for a new place); none when settled.
        int refitsLeft = 0;
        // The size the app last wanted, kept while a guessed frame made the window smaller.
        std::optional<QSize> wanted;
        // And the place of its own area it was restored at, where a guessed frame moved it in.
        std::optional<QPoint> wantedAt;
        // The geometry the last fit with a guessed frame set: tells a later move of the app's
        // from one of its own.
        std::optional<QRect> set;
        // The geometry last asked of the window (by the app or a fit): the window manager has
        // caught up with every request once it shows the window there.
        std::optional<QRect> requested;
        // The size last asked of the window on its way to the screen, and how often it was
        // asked again after the window manager dropped it.
        std::optional<QSize> askedOnItsWay;
        int askedAgain = 0;
        // The minimum size the app wants where the screen has room for it.
        std::optional<QSize> minimum;
        // To be centred when it next shows.
        bool centred = false;
        // When the window last showed (ms on a monotonic clock), and whether the window
        // manager's late answer then was fitted already (or the user took the window in hand).
        std::optional<qint64> shownAt;
        bool lateAnswerSeen = false;
    };
    struct Entry
    {
        // Null once the window is gone: its address may be another widget's by then.
        QPointer<QWidget> window;
        State state;
    };

    // The state kept for a window (a default one where none is), and the one to change.
    static const State &stateOf(const QWidget *window);
    static State &track(QWidget *window);
    static QHash<const QWidget *, Entry> &entries();

    // X11: the first four CARDINALs of a window's property (the window manager's word on a
    // frame or on the free area, in the screen's pixels); none without X or where it said
    // nothing.
    static std::optional<std::array<quint32, 4>> readCardinals(quint32 xWindow, const QByteArray &name);
    static std::optional<QMargins> announcedFrame(const QWidget *window);
    static QRect pixelWorkArea();

    static bool appsOwn(const QWidget *window);
    static bool decorated(const QWidget *window);
    static bool ownWindow(const QWidget *window);
    static QMargins frameOf(const QWidget *window);
    static bool plausible(const QMargins &frame, const QWidget *window);
    static bool framed(const QWidget *window);
    static bool shown(const QWidget *window);
    static bool onItsWay(const QWidget *window);
    static std::optional<QMargins> knownFrame(const QWidget *window);
    static QMargins likelyFrame(const QWidget *window);

    static void setWhole(QWidget *window, const QRect &geometry);
    static void forgetAsked(QWidget *window);
    static void askAgainIfDropped(QWidget *window, bool answer);
    static void settled(QWidget *window);
    static qint64 monotonicMs();
    static void noteShown(QWidget *window);
    static void forgetShown(QWidget *window);
    static bool pending(const QWidget *window);
    static void fitOnceShown(QWidget *window, const QSize &wanted);
    static void awaitAnswer(QWidget *window);
    static void fitLateAnswer(QWidget *window);
    static bool asAsked(const QWidget *window, QPoint shown, QPoint asked);
    static bool asAsked(const QWidget *window, QSize shown, QSize asked);
    static bool caughtUp(const QWidget *window);
    static void fitNowShown(QWidget *window);
    static std::optional<QRect> fitPass(QWidget *window);
    static void fitPopupToPixels(QWidget *menu);
    static bool isMenu(const QObject *watched);
    static void onMoveOrResize(QWidget *window, QEvent *event);

    // Set while a fit changes a window: the events it sends, to whichever window, are the fit's
    // own, not the app's.
    static bool s_fitting;
};

} // namespace vantrel
