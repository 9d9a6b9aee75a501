#include "Vantrel/Support/X11Connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vantrel::X11Connection {

xcb_connection_t *get()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool insideAnotherWindow(unsigned long window)
{
    xcb_connection_t *connection = get();
    if (!connection || window == 0)
        return false;
    xcb_query_tree_reply_t *tree
        = xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window)), nullptr);
    const bool inside = tree && tree->parent != XCB_NONE && tree->parent != tree->root;
    std::free(tree);
    return inside;
}

} // namespace vantrel::X11Connection
