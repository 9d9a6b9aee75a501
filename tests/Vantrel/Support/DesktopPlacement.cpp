#include "DesktopPlacement.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace vantrel::test {

namespace DesktopPlacement {

// The window's own area as the X server has it, in device pixels; empty when unknown.
QRect serverPlace(xcb_connection_t *connection, xcb_window_t window)
{
    QRect place;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_geometry_reply_t *geometry
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    if (geometry && origin)
        place = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return place;
}

// The frame the window manager says it gave the window (_NET_FRAME_EXTENTS: left, right, top,
// bottom), in device pixels; null when it has said nothing.
QMargins serverFrame(xcb_connection_t *connection, xcb_window_t window)
{
    QMargins frame;
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, 18, "_NET_FRAME_EXTENTS"), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (property && property->format == 32 && xcb_get_property_value_length(property) == 16) {
            const auto *value = static_cast<const quint32 *>(xcb_get_property_value(property));
            frame = QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
        }
        std::free(property);
    }
    std::free(atom);
    return frame;
}

// Where each top-level window was last asked to be, and when that or the window manager last
// changed its place; kept on the window itself.
constexpr const char *askedProperty = "vantrelTestAskedGeometry";
constexpr const char *changedProperty = "vantrelTestGeometryChanged";
// How long a window placed elsewhere than asked must keep its place to count as placed.
constexpr qint64 quietMs = 500;

QElapsedTimer &clock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

class RequestWatcher : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            auto *window = static_cast<QWidget *>(watched);
            if (!event->spontaneous())
                window->setProperty(askedProperty, window->geometry());
            window->setProperty(changedProperty, clock().elapsed());
        }
        return false;
    }
};

// Whether the window manager may still be answering what was asked of the window: the window
// differs from it (in `part` of its geometry) and changed a moment ago.
bool answerAwaited(const QWidget *window, const std::function<bool(const QRect &asked)> &matches)
{
    const QVariant asked = window->property(askedProperty);
    return asked.isValid() && !matches(asked.toRect())
        && clock().elapsed() - window->property(changedProperty).toLongLong() < quietMs;
}

bool near(int a, int b)
{
    // Scaled coordinates are rounded on the way to the server.
    return std::abs(a - b) <= 1;
}

} // namespace DesktopPlacement

void watchWindowRequests()
{
    static DesktopPlacement::RequestWatcher *watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new DesktopPlacement::RequestWatcher;
    watcher->setParent(qApp);
    qApp->installEventFilter(watcher);
}

bool placedOnDesktop(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!window->isVisible() || !handle)
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return true;
    if (!handle->isExposed())
        return false;
    const Qt::WindowType type = window->windowType();
    const bool decorated
        = (type == Qt::Window || type == Qt::Dialog) && !(window->windowFlags() & Qt::FramelessWindowHint);
    if (decorated && frameOnDesktop(window) == window->geometry())
        return false;
    // The window's handle has the X window: the widget's own id is stale after Qt made the
    // window again (a tooltip-type window is).
    // Answers to earlier requests may still be on their way to Qt.
    if (DesktopPlacement::answerAwaited(window, [window](const QRect &asked) { return asked == window->geometry(); }))
        return false;
    const QRect server = DesktopPlacement::serverPlace(x11->connection(), xcb_window_t(handle->winId()));
    const qreal ratio = handle->devicePixelRatio();
    const QRect qt = window->geometry();
    return !server.isEmpty() && DesktopPlacement::near(server.x(), qRound(qt.x() * ratio))
        && DesktopPlacement::near(server.y(), qRound(qt.y() * ratio))
        && DesktopPlacement::near(server.width(), qRound(qt.width() * ratio))
        && DesktopPlacement::near(server.height(), qRound(qt.height() * ratio));
}

bool sizedOnDesktop(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!window->isVisible() || !handle)
        return false;
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return true;
    return handle->isExposed() && !DesktopPlacement::answerAwaited(window, [window](const QRect &asked) {
        return asked.size() == window->size();
    });
}

QRect frameOnDesktop(QWidget *window)
{
    const QRect frame = window->frameGeometry(), own = window->geometry();
    QWindow *handle = window->windowHandle();
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Qt's frame where it holds the window's own area below a title bar; else the window
    // manager's word (under load Qt may report a framed window's frame at its own area's corner,
    // a title bar's height too low).
    const bool qtFramed = frame != own && frame.contains(own) && frame.top() < own.top();
    if (qtFramed || !x11 || !handle || !window->isVisible() || !handle->isExposed())
        return frame;
    const QMargins announced = DesktopPlacement::serverFrame(x11->connection(), xcb_window_t(handle->winId()));
    const qreal ratio = handle->devicePixelRatio();
    return own.marginsAdded(QMargins(qRound(announced.left() / ratio), qRound(announced.top() / ratio),
        qRound(announced.right() / ratio), qRound(announced.bottom() / ratio)));
}

QString describePlacement(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QRect qt = window->geometry(), frame = window->frameGeometry();
    const bool onServer = x11 && handle && window->isVisible();
    const QRect server
        = onServer ? DesktopPlacement::serverPlace(x11->connection(), xcb_window_t(handle->winId())) : QRect();
    const QMargins serverFrame
        = onServer ? DesktopPlacement::serverFrame(x11->connection(), xcb_window_t(handle->winId())) : QMargins();
    return QStringLiteral("%1: shown %2, exposed %3, own area %4,%5 %6x%7, frame %8,%9 %10x%11, on the server %12,%13 "
                          "%14x%15 framed %17 %18 %19 %20 (ratio %16)")
               .arg(QString::fromLatin1(window->metaObject()->className()))
               .arg(window->isVisible())
               .arg(handle && handle->isExposed())
               .arg(qt.x())
               .arg(qt.y())
               .arg(qt.width())
               .arg(qt.height())
               .arg(frame.x())
               .arg(frame.y())
               .arg(frame.width())
               .arg(frame.height())
               .arg(server.x())
               .arg(server.y())
               .arg(server.width())
               .arg(server.height())
               .arg(handle ? handle->devicePixelRatio() : 0.0)
               .arg(serverFrame.left())
               .arg(serverFrame.top())
               .arg(serverFrame.right())
               .arg(serverFrame.bottom())
        + QStringLiteral(", sizes from %1x%2 to %3x%4, frame as Qt has it %5 %6 %7 %8")
              .arg(window->minimumWidth())
              .arg(window->minimumHeight())
              .arg(window->maximumWidth())
              .arg(window->maximumHeight())
              .arg(handle ? handle->frameMargins().left() : -1)
              .arg(handle ? handle->frameMargins().top() : -1)
              .arg(handle ? handle->frameMargins().right() : -1)
              .arg(handle ? handle->frameMargins().bottom() : -1);
}

QRect serverGeometry(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !handle || !window->isVisible())
        return {};
    return DesktopPlacement::serverPlace(x11->connection(), xcb_window_t(handle->winId()));
}

QRect serverWorkArea()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return {};
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QRect area;
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, 13, "_NET_WORKAREA"), nullptr);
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

} // namespace vantrel::test
