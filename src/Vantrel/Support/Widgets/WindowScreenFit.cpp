#include "Vantrel/Support/Widgets/WindowScreenFit.h"

#include "Vantrel/Support/X11Connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vantrel {

bool WindowScreenFit::s_fitting = false;

QHash<const QWidget *, WindowScreenFit::Entry> &WindowScreenFit::entries()
{
    // Never destroyed: a window that outlives the program's statics still finds it.
    static auto *map = new QHash<const QWidget *, Entry>;
    return *map;
}

const WindowScreenFit::State &WindowScreenFit::stateOf(const QWidget *window)
{
    static const State none;
    const QHash<const QWidget *, Entry> &map = entries();
    const auto found = map.constFind(window);
    // An entry whose window is gone belongs to no widget living at that address now.
    return found == map.cend() || found->window.isNull() ? none : found->state;
}

WindowScreenFit::State &WindowScreenFit::track(QWidget *window)
{
    QHash<const QWidget *, Entry> &map = entries();
    auto found = map.find(window);
    // New, or left by a window that is gone and whose address this one has now: a fresh state.
    if (found == map.end() || found->window.isNull()) {
        found = map.insert(window, Entry { window, State() });
        QObject::connect(window, &QObject::destroyed, window, [window] { entries().remove(window); });
    }
    return found->state;
}

std::optional<std::array<quint32, 4>> WindowScreenFit::readCardinals(quint32 xWindow, const QByteArray &name)
{
    xcb_connection_t *connection = X11Connection::get();
    if (!connection)
        return std::nullopt;
    std::optional<std::array<quint32, 4>> values;
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, xWindow, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        // At most four values come back: fewer is a property the window manager got wrong.
        if (property && property->format == 32 && xcb_get_property_value_length(property) == 16) {
            const auto *value = static_cast<const quint32 *>(xcb_get_property_value(property));
            values = std::array<quint32, 4> { value[0], value[1], value[2], value[3] };
        }
        std::free(property);
    }
    std::free(atom);
    return values;
}

// The frame the window manager says it gave a shown window (_NET_FRAME_EXTENTS), where Qt has
// not taken it in: Qt keeps a frame it read before the window was framed until the window is
// next configured, and a dialog reads its own while it centres itself.
std::optional<QMargins> WindowScreenFit::announcedFrame(const QWidget *window)
{
    if (!X11Connection::get() || !shown(window))
        return std::nullopt;
    QWindow *handle = window->windowHandle();
    static const QByteArray name("_NET_FRAME_EXTENTS");
    const std::optional<std::array<quint32, 4>> value = readCardinals(quint32(handle->winId()), name);
    if (!value)
        return std::nullopt;
    // Left, right, top, bottom, in the screen's pixels.
    const qreal ratio = handle->devicePixelRatio();
    return QMargins(qRound((*value)[0] / ratio), qRound((*value)[2] / ratio), qRound((*value)[1] / ratio),
        qRound((*value)[3] / ratio));
}

// The free area in the screen's own pixels, as the window manager announces it (_NET_WORKAREA);
// empty without X.
QRect WindowScreenFit::pixelWorkArea()
{
    xcb_connection_t *connection = X11Connection::get();
    if (!connection)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    static const QByteArray name("_NET_WORKAREA");
    const std::optional<std::array<quint32, 4>> value = readCardinals(root, name);
    if (!value)
        return {};
    return QRect(int((*value)[0]), int((*value)[1]), int((*value)[2]), int((*value)[3]));
}

// The windows of the app's own, as opposed to those Qt or the platform make for themselves:
// Qt's tray icon window on X (the tray host reparents it into its panel and keeps it at the
// origin of its slot there; moved into the free area it lies below the slot, and the icon is
// gone), tray messages, tooltips, the popups of combo boxes, date fields and "What's This?",
// and windows of other programs. Qt's own are known by their classes, which Qt keeps to itself.
bool WindowScreenFit::appsOwn(const QWidget *window)
{
    static constexpr const char *qtsOwn[] = { "QSystemTrayIconSys", "QBalloonTip", "QTipLabel", "QWhatsThat",
        "QComboBoxPrivateContainer", "QCalendarPopup" };
    const QWidget *top = window->window();
    const Qt::WindowType type = top->windowType();
    if (type == Qt::ForeignWindow || type == Qt::Desktop)
        return false;
    return std::none_of(std::begin(qtsOwn), std::end(qtsOwn), [top](const char *name) { return top->inherits(name); });
}

bool WindowScreenFit::decorated(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !(window->windowFlags() & Qt::FramelessWindowHint);
}

// One of the app's own windows (titled, or a dialog), rather than a part shown by itself.
bool WindowScreenFit::ownWindow(const QWidget *window)
{
    return decorated(window) && (!window->windowTitle().isEmpty() || window->windowType() == Qt::Dialog);
}

QMargins WindowScreenFit::frameOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
}

// A frame a window manager draws (Qt reads the frame from the window tree while the window
// manager still rearranges it, and may get it wrong then).
bool WindowScreenFit::plausible(const QMargins &frame, const QWidget *window)
{
    const int line = window->fontMetrics().height();
    return frame.top() > 0 && frame.top() <= titleLinesAtMost * line && frame.left() >= 0 && frame.right() >= 0
        && frame.bottom() >= 0 && std::max({ frame.left(), frame.right(), frame.bottom() }) <= sideLinesAtMost * line;
}

bool WindowScreenFit::framed(const QWidget *window)
{
    return window->frameGeometry() != window->geometry() && plausible(frameOf(window), window);
}

bool WindowScreenFit::shown(const QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->isExposed();
}

// Asked to be shown (the window manager has been told) but not shown yet.
bool WindowScreenFit::onItsWay(const QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->isVisible() && !shown(window);
}

// The window's frame where it is known: Qt's, else the window manager's word.
std::optional<QMargins> WindowScreenFit::knownFrame(const QWidget *window)
{
    if (framed(window))
        return frameOf(window);
    return announcedFrame(window);
}

// The frame the window manager gave another decorated window of the app (the same decoration,
// as a rule), or else a guessed one.
QMargins WindowScreenFit::likelyFrame(const QWidget *window)
{
    const int line = window->fontMetrics().height();
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *other : windows) {
        if (other == window || !other->isVisible() || !decorated(other) || !framed(other))
            continue;
        return frameOf(other);
    }
    return QMargins(guessedSide, line + guessedTitleExtra, guessedSide, guessedSide);
}

void WindowScreenFit::forgetAsked(QWidget *window)
{
    State &state = track(window);
    state.askedOnItsWay.reset();
    state.askedAgain = 0;
}

// Once the window shows, the size asked of it on its way is asked again while the window manager
// answers otherwise (answers to earlier requests come first). Its place is the fit's to mend.
// `answer`: the window manager has just told where the window is (rather than that it shows).
void WindowScreenFit::askAgainIfDropped(QWidget *window, bool answer)
{
    const std::optional<QSize> asked = stateOf(window).askedOnItsWay;
    if (!asked || !shown(window))
        return;
    const int asks = stateOf(window).askedAgain;
    if (asAsked(window, window->size(), *asked)) {
        if (answer)
            forgetAsked(window);
        return;
    }
    if (asks >= asksAgain) {
        forgetAsked(window);
        return;
    }
    track(window).askedAgain = asks + 1;
    setWhole(window, QRect(window->geometry().topLeft(), *asked));
}

// Sets the window's geometry, its place included unless the window manager places it. Qt sends a
// shown window's new size with the place its platform window holds, and its new place with the
// size held there (and nothing where the widget already is as asked): the window manager's last
// word, which may answer an earlier request. Such a late answer with the place Qt last had tells
// the widget nothing, so a window the fit made smaller then went back to its earlier place while
// the widget kept the one asked for, and the two never met again (at 125 %, a window nearly as
// tall as the free area left below it). Where they differ, the whole geometry is asked of the
// platform window first, and the widget takes it in without another request.
void WindowScreenFit::setWhole(QWidget *window, const QRect &geometry)
{
    const QScopedValueRollback<bool> ownEvents(s_fitting, true);
    if (geometry.topLeft() == window->geometry().topLeft() && !window->testAttribute(Qt::WA_Moved)) {
        // Its size alone (the window manager's place is not the app's to ask).
        window->resize(geometry.size());
        return;
    }
    QWindow *handle = window->windowHandle();
    if (handle && handle->isVisible() && handle->geometry() != window->geometry())
        handle->setGeometry(geometry);
    window->setGeometry(geometry);
}

// Done with the fit left for the window's showing.
void WindowScreenFit::settled(QWidget *window)
{
    State &state = track(window);
    state.refitsLeft = 0;
    state.wanted.reset();
    state.wantedAt.reset();
    state.set.reset();
}

qint64 WindowScreenFit::monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// A window manager may still move a window it has just shown after the app saw it inside the free
// area (its answer to the showing arrives after its answer to an earlier request): such a move,
// in the first moments of the window, is not the user's.
void WindowScreenFit::noteShown(QWidget *window)
{
    if (!stateOf(window).shownAt && shown(window)) {
        State &state = track(window);
        state.shownAt = monotonicMs();
        // Centred once: shown again, it comes back where it was.
        state.centred = false;
    }
}

void WindowScreenFit::forgetShown(QWidget *window)
{
    State &state = track(window);
    state.shownAt.reset();
    state.lateAnswerSeen = false;
}

bool WindowScreenFit::pending(const QWidget *window)
{
    return stateOf(window).refitsLeft > 0;
}

// Leaves the fit to the window's showing; `wanted` is the size the app wants it at.
void WindowScreenFit::fitOnceShown(QWidget *window, const QSize &wanted)
{
    State &state = track(window);
    state.refitsLeft = refits;
    state.wanted = wanted;
}

// A fit with the real frame asked the window manager for a new place: its answer is looked at.
void WindowScreenFit::awaitAnswer(QWidget *window)
{
    if (!pending(window) && shown(window) && decorated(window))
        track(window).refitsLeft = refits;
}

// The window manager moved a window it showed a moment ago, after its fit had settled: the fit
// looks at this answer too (once: a window manager that insists keeps its place).
void WindowScreenFit::fitLateAnswer(QWidget *window)
{
    const State &seen = stateOf(window);
    if (pending(window) || !seen.shownAt || seen.lateAnswerSeen || monotonicMs() - *seen.shownAt > lateAnswerMs
        || !ownWindow(window))
        return;
    State &state = track(window);
    state.lateAnswerSeen = true;
    state.refitsLeft = refits;
}

// Whether what a window shows is what was asked of it. Under a fractional scale a request
// reaches the server in its pixels and comes back rounded: 1050 points at 150 % are 1575 pixels,
// shown as 1574, read back as 1049. Compared point for point such a window would never have
// caught up, and its fit would wait for whatever the window manager sends next.
bool WindowScreenFit::asAsked(const QWidget *window, QPoint shown, QPoint asked)
{
    const qreal ratio = window->devicePixelRatioF();
    const int slack = ratio == std::floor(ratio) ? 0 : roundingSlack;
    return std::abs(shown.x() - asked.x()) <= slack && std::abs(shown.y() - asked.y()) <= slack;
}

bool WindowScreenFit::asAsked(const QWidget *window, QSize shown, QSize asked)
{
    return asAsked(window, QPoint(shown.width(), shown.height()), QPoint(asked.width(), asked.height()));
}

// Whether the window shows where it was last asked to be (only its size, where the window
// manager was left to place it).
bool WindowScreenFit::caughtUp(const QWidget *window)
{
    const std::optional<QRect> requested = stateOf(window).requested;
    if (!requested)
        return true;
    const QRect now = window->geometry();
    return asAsked(window, now.size(), requested->size())
        && (asAsked(window, now.topLeft(), requested->topLeft()) || requested->topLeft() == QPoint(0, 0));
}

// The fit left for the window's showing, with the real frame: what the window manager shows
// may still answer an earlier request (or be its own adjustment of the last one), so the window
// is fitted whenever it shows outside the free area, and left alone once it shows inside it
// where it was last asked to be (or once the user has taken it in hand).
void WindowScreenFit::fitNowShown(QWidget *window)
{
    if (!pending(window) || !shown(window) || !window->screen())
        return;
    const std::optional<QMargins> frame = knownFrame(window);
    if (!frame)
        return;
    // As large and where the app wanted it before a guessed frame made it smaller or moved it
    // in, once.
    const QSize wanted = stateOf(window).wanted.value_or(QSize());
    const std::optional<QPoint> wantedAt = stateOf(window).wantedAt;
    const bool grow
        = ((wanted.isValid() && wanted != window->size()) || (wantedAt && *wantedAt != window->geometry().topLeft()))
        && caughtUp(window);
    const bool inside = window->screen()->availableGeometry().contains(window->geometry().marginsAdded(*frame));
    if (inside && !grow) {
        if (caughtUp(window))
            settled(window);
        return;
    }
    const int left = stateOf(window).refitsLeft - (inside ? 0 : 1);
    track(window).refitsLeft = left;
    if (grow) {
        State &state = track(window);
        state.wanted.reset();
        state.wantedAt.reset();
        setWhole(
            window, QRect(wantedAt.value_or(window->geometry().topLeft()), wanted.isValid() ? wanted : window->size()));
    }
    fitOnScreen(window);
    if (left <= 0)
        settled(window);
}

// One fit: returns the geometry it left the window at (none when it left the window alone).
std::optional<QRect> WindowScreenFit::fitPass(QWidget *window)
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
    if (room.width() < smallestRoom || room.height() < smallestRoom)
        return std::nullopt;
    const QScopedValueRollback<bool> ownEvents(s_fitting, true);
    if (const std::optional<QSize> minimum = stateOf(window).minimum) {
        const QSize bounded = minimum->boundedTo(room.size());
        if (bounded != window->minimumSize())
            window->setMinimumSize(bounded);
    }
    const QRect before = window->geometry();
    // As large as it asked where the screen has room; smaller (down to its minimum) where not.
    const QSize size(std::max(std::min(window->width(), room.width()), window->minimumWidth()),
        std::max(std::min(window->height(), room.height()), window->minimumHeight()));
    if (size != window->size())
        setWhole(window, QRect(window->geometry().topLeft(), size));
    QRect left = window->geometry();
    // The window manager places a window the app has not placed, inside the area it keeps free.
    if (window->testAttribute(Qt::WA_Moved) || before.topLeft() != QPoint(0, 0) || stateOf(window).centred) {
        // Where its own area goes: where it is, once shown. Before, the app's place for it is
        // meant for its frame (as Qt has it for a window placed before it is first shown, and as
        // a dialog centres itself), unless the last fit set it.
        const bool ownPlace = real || shown(window) || stateOf(window).set.value_or(QRect()) == before;
        QRect placed(window->geometry().topLeft(), window->size());
        if (stateOf(window).centred && !shown(window))
            // Its own area centred in the room its frame leaves: the frame centred in the area.
            placed.moveCenter(room.center());
        else if (!ownPlace)
            placed.moveTopLeft(window->pos() + QPoint(frame.left(), frame.top()));
        placed.moveLeft(
            std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height() + 1)));
        // Set as the window's own area: a move of an unframed window may be taken either way.
        if (placed != window->geometry()) {
            setWhole(window, placed);
            left = placed;
        }
    }
    if (real || !window->isVisible() || !hasFrame) {
        track(window).set.reset();
        if (real && left != before)
            awaitAnswer(window);
        return left;
    }
    // Fitted again with the real frame once shown, at the size wanted now (unless the app left
    // the size as the last fit set it).
    const std::optional<QRect> lastSet = stateOf(window).set;
    const std::optional<QSize> wanted = stateOf(window).wanted;
    fitOnceShown(window, lastSet && lastSet->size() == before.size() && wanted ? *wanted : before.size());
    track(window).set = window->geometry();
    return left;
}

// A menu that reaches the edge of the free area in points may reach a pixel past it under a
// fractional scale: Qt rounds the free area's place and size to points apart (a 26-pixel panel
// on a 768-pixel screen at 125 % leaves a free area whose last point ends on the 769th pixel
// row), then the menu's points to pixels. It is moved in, or made a point shorter where it spans
// the whole height, as it shows and whenever it moves or resizes while shown: a menu keeping
// itself inside the free area in points, or growing as its rows arrive, would undo a fit made
// only as it showed.
void WindowScreenFit::fitPopupToPixels(QWidget *menu)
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
    for (int step = 0; step < popupPixelSteps; ++step) {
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
    if (geometry != menu->geometry()) {
        const QScopedValueRollback<bool> ownEvents(s_fitting, true);
        menu->setGeometry(geometry);
    }
}

bool WindowScreenFit::isMenu(const QObject *watched)
{
    return watched->isWidgetType() && static_cast<const QWidget *>(watched)->windowType() == Qt::Popup
        && watched->inherits("QMenu");
}

void WindowScreenFit::onMoveOrResize(QWidget *window, QEvent *event)
{
    if (!window->isWindow() || !window->isVisible() || !decorated(window) || !appsOwn(window))
        return;
    if (!event->spontaneous())
        track(window).requested = window->geometry();
    if (!event->spontaneous() && onItsWay(window))
        track(window).askedOnItsWay = window->size();
    if (event->spontaneous())
        askAgainIfDropped(window, true);
    // A size the app sets itself is the size it wants now.
    if (!event->spontaneous() && !s_fitting && event->type() == QEvent::Resize)
        track(window).wanted.reset();
    // And a place it sets itself the place it wants.
    if (!event->spontaneous() && !s_fitting && event->type() == QEvent::Move)
        track(window).wantedAt.reset();
    // The app's own move or resize of one of its shown windows (a dialog centring itself over its
    // parent, a window growing with its content) is fitted; the window manager's own may bring
    // the frame the fit waited for.
    if (event->spontaneous()) {
        fitLateAnswer(window);
        fitNowShown(window);
    } else if (!s_fitting && ownWindow(window))
        fitOnScreen(window);
}

void WindowScreenFit::onEvent(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (isMenu(watched))
            fitPopupToPixels(static_cast<QWidget *>(watched));
        // Sent before the window manager is told: its size and place are still the app's to set.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            fitOnScreen(static_cast<QWidget *>(watched));
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The app's own change of a shown menu (the server's echo of it would only round again).
        if (isMenu(watched)) {
            if (!event->spontaneous() && !s_fitting && static_cast<QWidget *>(watched)->isVisible())
                fitPopupToPixels(static_cast<QWidget *>(watched));
        } else if (watched->isWidgetType()) {
            onMoveOrResize(static_cast<QWidget *>(watched), event);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        // The user has the window in hand: its place is theirs now (Qt's own windows are
        // nothing of the fit's).
        if (watched->isWidgetType() && appsOwn(static_cast<QWidget *>(watched))) {
            QWidget *window = static_cast<QWidget *>(watched)->window();
            settled(window);
            forgetAsked(window);
            track(window).lateAnswerSeen = true;
        }
        break;
    case QEvent::Hide:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()
            && appsOwn(static_cast<QWidget *>(watched))) {
            auto *window = static_cast<QWidget *>(watched);
            settled(window);
            forgetAsked(window);
            forgetShown(window);
        }
        break;
    case QEvent::Expose:
        // Framing need not move or resize the window's own area: its showing is the sign.
        if (auto *handle = qobject_cast<QWindow *>(watched)) {
            const QList<QWidget *> windows = QApplication::topLevelWidgets();
            for (QWidget *window : windows) {
                if (window->windowHandle() != handle || !appsOwn(window))
                    continue;
                noteShown(window);
                askAgainIfDropped(window, false);
                fitNowShown(window);
            }
        }
        break;
    default:
        break;
    }
}

void WindowScreenFit::setMinimumSizeOnScreen(QWidget *window, const QSize &minimum)
{
    track(window).minimum = minimum;
    // Bounded by the screen at the next fit (where there is a desktop to fit).
    window->setMinimumSize(minimum);
}

void WindowScreenFit::centerOnScreen(QWidget *window)
{
    track(window).centred = true;
}

void WindowScreenFit::keepOwnArea(QWidget *window)
{
    State &state = track(window);
    state.centred = false;
    state.set = window->geometry();
    // Where it was: a guessed frame larger than the real one moves a window at the free area's
    // edge in, and once the real frame is known it goes back (else it crept in at each start).
    state.wantedAt = window->geometry().topLeft();
}

void WindowScreenFit::fitOnScreen(QWidget *window)
{
    // Menus and tooltips place themselves, and Qt's own windows are Qt's; the offscreen platform
    // has no desktop to fit; a maximised, full-screen or minimised window is the window
    // manager's to size.
    const Qt::WindowType type = window->windowType();
    if (!appsOwn(window) || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop
        || QGuiApplication::platformName() == QLatin1String("offscreen")
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    for (int pass = 0; pass < fitPasses; ++pass) {
        const std::optional<QRect> set = fitPass(window);
        if (!set || window->geometry() == *set)
            return;
    }
}

} // namespace vantrel
