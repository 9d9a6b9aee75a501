#include "X11PermissionBackend.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace vantrel {

X11PermissionBackend::X11PermissionBackend(Check check, QString displayName)
    : m_check(check)
    , m_display(std::move(displayName))
{
}

bool X11PermissionBackend::probe(Check check, const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    if (name.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (ok && check == Check::xtestPresent) {
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_test_id);
        ok = extension && extension->present;
    }
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

QCoro::Task<bool> X11PermissionBackend::granted()
{
    const Check check = m_check;
    const QString display = m_display;
    QFuture<bool> future = QtConcurrent::run([check, display] { return probe(check, display); });
    co_return co_await future;
}

} // namespace vantrel
