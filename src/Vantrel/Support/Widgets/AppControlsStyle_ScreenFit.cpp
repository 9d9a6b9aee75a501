// Windows fitted into their screen's free area, frame included.
//
// On X the window manager frames a window after the app has asked to show it. Until then the
// frame is a guess (the frame another window of the app has, else a title bar's worth), and a
// window the window manager has not framed yet takes a move as the place of its own area: the
// frame would reach above it, into a panel's strip. So a window is placed by its own area, and
// fitted again with the real frame once it is shown. Between the request to show it and its
// showing, the window manager may still act on what it read at the request: a change asked for
// then is made once the window shows, rather than raced against it.
#include "Vantrel/Support/Widgets/AppControlsStyle.h"
#include "Vantrel/Support/X11Connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace vantrel {

namespace ScreenFit {

// Set on a window fitted with a guessed frame (or whose fit waits for its showing, or whose fit
// asked the window manager for a new place): fitted again, a few times at most, while the window
// manager shows it outside the free area with its real frame, at the size the app last wanted
// (kept here when the guess made it smaller). The geometry the last such fit set tells a later move of the app's from
// one of its own. The geometry last asked of the window (by the app or a fit) tells when the window manager has caught
// up with every request: answers to earlier ones may still be on their way.
constexpr const char *pendingProperty = "vantrelScreenFitPending";
constexpr const char *wantedProperty = "vantrelScreenFitWanted";
constexpr const char *setProperty = "vantrelScreenFitSet";
constexpr const char *requestedProperty = "vantrelScreenFitRequested";
// The size last asked of a window on its way to the screen: a window manager still taking the
// window in may drop it (openbox shows the window as it was when asked to show it), and how
// often it was asked again.
constexpr const char *askedOnItsWayProperty = "vantrelScreenFitAskedOnItsWay";
constexpr const char *askedAgainProperty = "vantrelScreenFitAskedAgain";
// The minimum size the app wants for the window where the screen has room for it, and whether
// the window is to be centred when it next shows.
constexpr const char *minimumProperty = "vantrelScreenFitMinimum";
constexpr const char *centredProperty = "vantrelScreenFitCentred";

void forgetAsked(QWidget *window)
{
    window->setProperty(askedOnItsWayProperty, QVariant());
    window->setProperty(askedAgainProperty, QVariant());
}

// Set while a fit changes a window: the events it sends are its own, not the app's.
bool fitting = false;

bool decorated(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !(window->windowFlags() & Qt::FramelessWindowHint);
}

// One of the app's own windows (titled, or a dialog), rather than a part shown by itself.
bool ownWindow(const QWidget *window)
{
    return decorated(window) && (!window->windowTitle().isEmpty() || window->windowType() == Qt::Dialog);
}

QMargins frameOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
}

// A frame a window manager draws: a title bar of up to a few lines and sides (Qt reads the frame
// from the window tree while the window manager still rearranges it, and may get it wrong then).
bool plausible(const QMargins &frame, const QWidget *window)
{
    const int line = window->fontMetrics().height();
    return frame.top() > 0 && frame.top() <= 4 * line && frame.left() >= 0 && frame.right() >= 0 && frame.bottom() >= 0
        && std::max({ frame.left(), frame.right(), frame.bottom() }) <= 2 * line;
}

bool framed(const QWidget *window)
{
    return window->frameGeometry() != window->geometry() && plausible(frameOf(window), window);
}

bool shown(const QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->isExposed();
}

// Asked to be shown (the window manager has been told) but not shown yet.
bool onItsWay(const QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->isVisible() && !shown(window);
}

// The frame the window manager says it gave a shown window (_NET_FRAME_EXTENTS), where Qt has
// not taken it in: Qt keeps a frame it read before the window was framed until the window is
// next configured, and a dialog reads its own while it centres itself.
std::optional<QMargins> announcedFrame(const QWidget *window)
{
    xcb_connection_t *connection = X11Connection::get();
    if (!connection || !shown(window))
        return std::nullopt;
    QWindow *handle = window->windowHandle();
    static const QByteArray name("_NET_FRAME_EXTENTS");
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    std::optional<QMargins> frame;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, xcb_window_t(handle->winId()), atom->atom, XCB_ATOM_CARDINAL, 0, 4),
            nullptr);
        if (property && property->format == 32 && xcb_get_property_value_length(property) == 16) {
            // Left, right, top, bottom, in the screen's pixels.
            const auto *value = static_cast<const quint32 *>(xcb_get_property_value(property));
            const qreal ratio = handle->devicePixelRatio();
            frame = QMargins(
                qRound(value[0] / ratio), qRound(value[2] / ratio), qRound(value[1] / ratio), qRound(value[3] / ratio));
        }
        std::free(property);
    }
    std::free(atom);
    return frame;
}

// The window's frame where it is known: Qt's, else the window manager's word.
std::optional<QMargins> knownFrame(const QWidget *window)
{
    if (framed(window))
        return frameOf(window);
    return announcedFrame(window);
}

// The frame the window manager gave another decorated window of the app (the same decoration,
// as a rule), or else a title bar of about a line and a half and thin sides.
QMargins likelyFrame(const QWidget *window)
{
    const int line = window->fontMetrics().height();
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *other : windows) {
        if (other == window || !other->isVisible() || !decorated(other) || !framed(other))
            continue;
        return frameOf(other);
    }
    return QMargins(4, line + 12, 4, 4);
}

// Once the window shows, the size asked of it on its way is asked again while the window manager
// answers otherwise (answers to earlier requests come first; a few times at most). Its place is
// the fit's to mend. `answer`: the window manager has just told where the window is (rather
// than that it shows).
void askAgainIfDropped(QWidget *window, bool answer)
{
    const QVariant asked = window->property(askedOnItsWayProperty);
    if (!asked.isValid() || !shown(window))
        return;
    const int asks = window->property(askedAgainProperty).toInt();
    if (asked.toSize() == window->size()) {
        if (answer)
            forgetAsked(window);
        return;
    }
    if (asks >= 3) {
        forgetAsked(window);
        return;
    }
    window->setProperty(askedAgainProperty, asks + 1);
    const QScopedValueRollback<bool> ownEvents(fitting, true);
    window->resize(asked.toSize());
}

// Done with the fit left for the window's showing.
void settled(QWidget *window)
{
    for (const char *name : { pendingProperty, wantedProperty, setProperty })
        window->setProperty(name, QVariant());
}

// When the window last showed (ms on a monotonic clock), and whether the window manager's late
// answer then was fitted already. A window manager may still move a window it has just shown
// after the app saw it inside the free area (its answer to the showing arrives after its answer
// to an earlier request): such a move, in the first moments of the window, is not the user's.
constexpr const char *shownAtProperty = "vantrelScreenFitShownAt";
constexpr const char *lateAnswerProperty = "vantrelScreenFitLateAnswer";
constexpr qint64 lateAnswerMs = 1500;

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void noteShown(QWidget *window)
{
    if (!window->property(shownAtProperty).isValid() && shown(window)) {
        window->setProperty(shownAtProperty, monotonicMs());
        // Centred once: shown again, it comes back where it was.
        window->setProperty(centredProperty, QVariant());
    }
}

void forgetShown(QWidget *window)
{
    window->setProperty(shownAtProperty, QVariant());
    window->setProperty(lateAnswerProperty, QVariant());
}

// How often a window is fitted again while the window manager keeps showing it outside the free
// area: a window manager that insists on its own place is not fought for ever.
constexpr int refits = 4;

bool pending(const QWidget *window)
{
    return window->property(pendingProperty).toInt() > 0;
}

// Leaves the fit to the window's showing; `wanted` is the size the app wants it at.
void fitOnceShown(QWidget *window, const QSize &wanted)
{
    window->setProperty(pendingProperty, refits);
    window->setProperty(wantedProperty, wanted);
}

// A fit with the real frame asked the window manager for a new place: its answer is looked at.
void awaitAnswer(QWidget *window)
{
    if (!pending(window) && shown(window) && decorated(window))
        window->setProperty(pendingProperty, refits);
}

// The window manager moved a window it showed a moment ago, after its fit had settled: the fit
// looks at this answer too (once: a window manager that insists keeps its place).
void fitLateAnswer(QWidget *window)
{
    const QVariant shownAt = window->property(shownAtProperty);
    if (pending(window) || !shownAt.isValid() || window->property(lateAnswerProperty).toBool()
        || monotonicMs() - shownAt.toLongLong() > lateAnswerMs || !ownWindow(window))
        return;
    window->setProperty(lateAnswerProperty, true);
    window->setProperty(pendingProperty, refits);
}

// Whether the window shows where it was last asked to be (only its size, where the window
// manager was left to place it).
bool caughtUp(const QWidget *window)
{
    const QVariant requested = window->property(requestedProperty);
    if (!requested.isValid())
        return true;
    const QRect rect = requested.toRect();
    return window->size() == rect.size()
        && (window->geometry().topLeft() == rect.topLeft() || (rect.topLeft() == QPoint(0, 0)));
}

// The fit left for the window's showing, with the real frame: what the window manager shows
// may still answer an earlier request (or be its own adjustment of the last one), so the window
// is fitted whenever it shows outside the free area, and left alone once it shows inside it
// where it was last asked to be (or once the user has taken it in hand).
void fitNowShown(QWidget *window)
{
    if (!pending(window) || !shown(window) || !window->screen())
        return;
    const std::optional<QMargins> frame = knownFrame(window);
    if (!frame)
        return;
    // As large as the app wanted it before a guessed frame made it smaller, once.
    const QSize wanted = window->property(wantedProperty).toSize();
    const bool grow = wanted.isValid() && wanted != window->size() && caughtUp(window);
    const bool inside = window->screen()->availableGeometry().contains(window->geometry().marginsAdded(*frame));
    if (inside && !grow) {
        if (caughtUp(window))
            settled(window);
        return;
    }
    const int left = window->property(pendingProperty).toInt() - (inside ? 0 : 1);
    window->setProperty(pendingProperty, left);
    if (grow) {
        window->setProperty(wantedProperty, QVariant());
        const QScopedValueRollback<bool> ownEvents(fitting, true);
        window->resize(wanted);
    }
    AppControlsStyle::fitOnScreen(window);
    if (left <= 0)
        settled(window);
}

// One fit: returns the geometry it left the window at (none when it left the window alone).
std::optional<QRect> fitPass(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return std::nullopt;
    const std::optional<QMargins> real = knownFrame(window);
    const Qt::WindowType type = window->windowType();
    const bool hasFrame = !(window->windowFlags() & Qt::FramelessWindowHint) && type != Qt::Tool;
    if (!real && hasFrame && onItsWay(window)) {
        fitOnceShown(window, window->size());
        return std::nullopt;
    }
    const QRect area = screen->availableGeometry();
    const QMargins frame = real ? *real : hasFrame ? likelyFrame(window) : QMargins();
    QRect room = area.marginsRemoved(frame);
    // Under a fractional scale the window's and its frame's pixels are rounded on the way to the
    // server: a window fitted to the last logical pixel may come out a pixel taller than the free
    // area, and a window manager places a window taller than the free area at the screen's top,
    // over a panel. A pixel to spare keeps it inside.
    if (const qreal ratio = window->devicePixelRatioF(); ratio != std::floor(ratio))
        room.adjust(0, 0, -1, -1);
    if (room.width() < 100 || room.height() < 100)
        return std::nullopt;
    const QScopedValueRollback<bool> ownEvents(fitting, true);
    if (const QVariant minimum = window->property(minimumProperty); minimum.isValid()) {
        const QSize bounded = minimum.toSize().boundedTo(room.size());
        if (bounded != window->minimumSize())
            window->setMinimumSize(bounded);
    }
    const QRect before = window->geometry();
    // As large as it asked where the screen has room; smaller (down to its minimum) where not.
    const QSize size(std::max(std::min(window->width(), room.width()), window->minimumWidth()),
        std::max(std::min(window->height(), room.height()), window->minimumHeight()));
    if (size != window->size())
        window->resize(size);
    QRect left = window->geometry();
    // The window manager places a window the app has not placed, inside the area it keeps free.
    if (window->testAttribute(Qt::WA_Moved) || before.topLeft() != QPoint(0, 0)
        || window->property(centredProperty).toBool()) {
        // Where its own area goes: where it is, once shown. Before, the app's place for it is
        // meant for its frame (as Qt has it for a window placed before it is first shown, and as
        // a dialog centres itself), unless the last fit set it.
        const bool ownPlace = real || shown(window) || window->property(setProperty).toRect() == before;
        QRect placed(window->geometry().topLeft(), window->size());
        if (window->property(centredProperty).toBool() && !shown(window))
            // Its own area centred in the room its frame leaves: the frame centred in the area.
            placed.moveCenter(room.center());
        else if (!ownPlace)
            placed.moveTopLeft(window->pos() + QPoint(frame.left(), frame.top()));
        placed.moveLeft(
            std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height() + 1)));
        // Set as the window's own area: a move of an unframed window may be taken either way.
        if (placed != window->geometry()) {
            window->setGeometry(placed);
            left = placed;
        }
    }
    if (real || !window->isVisible() || !hasFrame) {
        window->setProperty(setProperty, QVariant());
        if (real && left != before)
            awaitAnswer(window);
        return left;
    }
    // Fitted again with the real frame once shown, at the size wanted now (unless the app left
    // the size as the last fit set it).
    const QVariant lastSet = window->property(setProperty);
    const QVariant wanted = window->property(wantedProperty);
    fitOnceShown(window,
        lastSet.isValid() && lastSet.toRect().size() == before.size() && wanted.isValid() ? wanted.toSize()
                                                                                          : before.size());
    window->setProperty(setProperty, window->geometry());
    return left;
}

// The free area in the screen's own pixels, as the window manager announces it (_NET_WORKAREA);
// empty without X.
QRect pixelWorkArea()
{
    xcb_connection_t *connection = X11Connection::get();
    if (!connection)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    static const QByteArray name("_NET_WORKAREA");
    QRect area;
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (property && property->format == 32 && xcb_get_property_value_length(property) >= 16) {
            const auto *value = static_cast<const quint32 *>(xcb_get_property_value(property));
            area = QRect(int(value[0]), int(value[1]), int(value[2]), int(value[3]));
        }
        std::free(property);
    }
    std::free(atom);
    return area;
}

// A menu that Qt placed at the edge of the free area in points may reach a pixel past it under
// a fractional scale (Qt rounds the free area to points, then the menu's points to pixels): the
// tall status menu ended a pixel below a 768-pixel screen at 125 %. It is moved in, or made a
// point shorter where it spans the whole height, before it shows.
void fitPopupToPixels(QWidget *menu)
{
    const qreal ratio = menu->devicePixelRatioF();
    if (ratio == std::floor(ratio))
        return;
    const QRect area = pixelWorkArea();
    if (!area.isValid())
        return;
    QRect geometry = menu->geometry();
    const auto inPixels = [ratio](const QRect &r) {
        return QRect(
            qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio), qRound(r.height() * ratio));
    };
    for (int pass = 0; pass < 4; ++pass) {
        const QRect pixels = inPixels(geometry);
        if (area.contains(pixels))
            break;
        if (pixels.right() > area.right())
            geometry.translate(-1, 0);
        if (pixels.left() < area.left())
            geometry.translate(1, 0);
        if (pixels.bottom() > area.bottom()) {
            if (inPixels(geometry.translated(0, -1)).top() >= area.top())
                geometry.translate(0, -1);
            else
                geometry.setHeight(geometry.height() - 1);
        }
        if (pixels.top() < area.top())
            geometry.translate(0, 1);
    }
    if (geometry != menu->geometry())
        menu->setGeometry(geometry);
}

} // namespace ScreenFit

void AppControlsStyle::fitWindowOnEvent(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->windowType() == Qt::Popup
            && watched->inherits("QMenu"))
            ScreenFit::fitPopupToPixels(static_cast<QWidget *>(watched));
        // Sent before the window manager is told: its size and place are still the app's to set.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            fitOnScreen(static_cast<QWidget *>(watched));
        break;
    case QEvent::Move:
    case QEvent::Resize: {
        if (!watched->isWidgetType())
            break;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || !window->isVisible() || !ScreenFit::decorated(window))
            break;
        if (!event->spontaneous())
            window->setProperty(ScreenFit::requestedProperty, window->geometry());
        if (!event->spontaneous() && ScreenFit::onItsWay(window))
            window->setProperty(ScreenFit::askedOnItsWayProperty, window->size());
        if (event->spontaneous())
            ScreenFit::askAgainIfDropped(window, true);
        // A size the app sets itself is the size it wants now.
        if (!event->spontaneous() && !ScreenFit::fitting && event->type() == QEvent::Resize)
            window->setProperty(ScreenFit::wantedProperty, QVariant());
        // The app's own move or resize of one of its shown windows (a dialog centring itself
        // over its parent, a window growing with its content) is fitted; the window manager's
        // own may bring the frame the fit waited for.
        if (event->spontaneous()) {
            ScreenFit::fitLateAnswer(window);
            ScreenFit::fitNowShown(window);
        } else if (!ScreenFit::fitting && ScreenFit::ownWindow(window))
            fitOnScreen(window);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        // The user has the window in hand: its place is theirs now.
        if (watched->isWidgetType()) {
            ScreenFit::settled(static_cast<QWidget *>(watched)->window());
            ScreenFit::forgetAsked(static_cast<QWidget *>(watched)->window());
            static_cast<QWidget *>(watched)->window()->setProperty(ScreenFit::lateAnswerProperty, true);
        }
        break;
    case QEvent::Hide:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            ScreenFit::settled(static_cast<QWidget *>(watched));
            ScreenFit::forgetAsked(static_cast<QWidget *>(watched));
            ScreenFit::forgetShown(static_cast<QWidget *>(watched));
        }
        break;
    case QEvent::Expose:
        // Framing need not move or resize the window's own area: its showing is the sign.
        if (auto *handle = qobject_cast<QWindow *>(watched)) {
            const QList<QWidget *> windows = QApplication::topLevelWidgets();
            for (QWidget *window : windows) {
                if (window->windowHandle() != handle)
                    continue;
                ScreenFit::noteShown(window);
                ScreenFit::askAgainIfDropped(window, false);
                ScreenFit::fitNowShown(window);
            }
        }
        break;
    default:
        break;
    }
}

void AppControlsStyle::setMinimumSizeOnScreen(QWidget *window, const QSize &minimum)
{
    window->setProperty(ScreenFit::minimumProperty, minimum);
    // Bounded by the screen at the next fit (where there is a desktop to fit).
    window->setMinimumSize(minimum);
}

void AppControlsStyle::centerOnScreen(QWidget *window)
{
    window->setProperty(ScreenFit::centredProperty, true);
}

void AppControlsStyle::keepOwnArea(QWidget *window)
{
    window->setProperty(ScreenFit::centredProperty, QVariant());
    window->setProperty(ScreenFit::setProperty, window->geometry());
}

void AppControlsStyle::fitOnScreen(QWidget *window)
{
    // Menus and tooltips place themselves; the offscreen platform has no desktop to fit; a
    // maximised, full-screen or minimised window is the window manager's to size.
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop
        || QGuiApplication::platformName() == QLatin1String("offscreen")
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    // The window may answer a fit's move or resize with one of its own (a window that keeps
    // itself fitted its way): fitted again then, a few times at most.
    for (int pass = 0; pass < 3; ++pass) {
        const std::optional<QRect> set = ScreenFit::fitPass(window);
        if (!set || window->geometry() == *set)
            return;
    }
}

} // namespace vantrel
