#include "Vantrel/Support/X11Connection.h"

#include <QGuiApplication>

namespace vantrel::X11Connection {

xcb_connection_t *get()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace vantrel::X11Connection
