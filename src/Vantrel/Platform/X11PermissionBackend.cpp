#include "X11PermissionBackend.h"

#include <QCoro/QCoroFuture>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace vantrel {

namespace {

// One connection per display, kept open for the checks that follow: opening one per check
// (about once a second from the node registration loop) costs a handshake with the server
// each time. Shared by both checks and all threads.
struct KeptDisplay
{
    QMutex mutex;
    QByteArray name;
    xcb_connection_t *connection = nullptr;

    // Whether the kept connection still stands. Nothing is ever asked on it, so only the
    // server's end makes its socket readable: reading what is there, without waiting, shows it.
    bool aliveLocked()
    {
        if (!connection)
            return false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
            std::free(event);
        if (xcb_connection_has_error(connection) == 0)
            return true;
        xcb_disconnect(connection);
        connection = nullptr;
        return false;
    }
};

// Never freed: a connection left open at exit is closed with the process.
KeptDisplay &keptDisplay()
{
    static auto *kept = new KeptDisplay;
    return *kept;
}

bool keptDisplayAnswer(xcb_connection_t *connection, X11PermissionBackend::Check check)
{
    if (check != X11PermissionBackend::Check::xtestPresent)
        return true;
    // Asked once per connection; libxcb keeps the answer.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension && extension->present;
}

} // namespace

X11PermissionBackend::X11PermissionBackend(Check check, QString displayName)
    : m_check(check)
    , m_display(std::move(displayName))
{
}

bool X11PermissionBackend::probe(Check check, const QString &displayName)
{
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName.toLocal8Bit();
    if (name.isEmpty())
        return false;
    KeptDisplay &kept = keptDisplay();
    QMutexLocker lock(&kept.mutex);
    if (kept.name == name && kept.aliveLocked())
        return keptDisplayAnswer(kept.connection, check);
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    if (!connection || xcb_connection_has_error(connection) != 0) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    if (kept.connection)
        xcb_disconnect(kept.connection);
    kept.name = name;
    kept.connection = connection;
    return keptDisplayAnswer(connection, check);
}

std::optional<bool> X11PermissionBackend::probeKept(Check check, const QString &displayName)
{
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName.toLocal8Bit();
    KeptDisplay &kept = keptDisplay();
    QMutexLocker lock(&kept.mutex);
    if (name.isEmpty() || kept.name != name || !kept.aliveLocked())
        return std::nullopt;
    return keptDisplayAnswer(kept.connection, check);
}

QCoro::Task<bool> X11PermissionBackend::granted()
{
    const Check check = m_check;
    const QString display = m_display;
    // With the connection open, the answer is at hand; opening one may wait on the server.
    if (const std::optional<bool> known = probeKept(check, display))
        co_return *known;
    QFuture<bool> future = QtConcurrent::run([check, display] { return probe(check, display); });
    co_return co_await future;
}

} // namespace vantrel
