// The real app started again and again on an X desktop whose tray host (trayer, as on the
// project's test desktops and in many panels) takes the icon into its panel (XEmbed): the icon
// lies in its slot at every start. Qt's tray icon window is a window of the app's process; one
// that asked for a place of its own (the free area below the panel's strip) was moved there
// whenever that request landed after the tray had taken it in, and the icon was gone for the
// session. Whether it landed before or after depended on the machine's load, so every start
// checks what the icon window asks for, not only where it lies.
//
// The desktop keeps a strip for the panel, so a window moved into the free area moves away from
// the origin (X11TrayDesktop).

#include "../Support/X11TrayDesktop.h"
#include "TestSupport.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <optional>

using namespace vantrel::test;

namespace {

#ifdef VANTREL_APP_PATH

constexpr int starts = 20;

// What the X server holds about the app's tray icon window.
struct IconWindow
{
    xcb_window_t window = XCB_NONE;
    bool viewable = false;
    QPoint inParent;
    QSize size;
    QSize parentSize;
    // WM_NORMAL_HINTS: the place it asks for, where it asks for one (user or program position).
    std::optional<QPoint> askedPlace;
};

class XServer
{
public:
    XServer()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_pidAtom = atom("_NET_WM_PID");
    }
    ~XServer() { xcb_disconnect(m_connection); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool ok() const { return m_root != XCB_NONE; }

    // The tray icon window of the process `pid` once the tray host's panel holds it.
    std::optional<IconWindow> embeddedIcon(qint64 pid)
    {
        // Below any of the tray host's windows with its class (it has more than its panel).
        const xcb_window_t icon = find(m_root, false, [this, pid](xcb_window_t w) {
            const QByteArray value = property(w, m_pidAtom, XCB_ATOM_CARDINAL);
            return value.size() == 4 && *reinterpret_cast<const quint32 *>(value.constData()) == quint32(pid);
        });
        if (icon == XCB_NONE)
            return std::nullopt;
        IconWindow found;
        found.window = icon;
        xcb_get_window_attributes_reply_t *attributes
            = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, icon), nullptr);
        found.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, icon), nullptr);
        if (geometry) {
            found.inParent = QPoint(geometry->x, geometry->y);
            found.size = QSize(geometry->width, geometry->height);
        }
        std::free(geometry);
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, icon), nullptr);
        if (tree) {
            xcb_get_geometry_reply_t *parent
                = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, tree->parent), nullptr);
            if (parent)
                found.parentSize = QSize(parent->width, parent->height);
            std::free(parent);
        }
        std::free(tree);
        // WM_SIZE_HINTS: flags, then x and y (each 32 bits); USPosition 1, PPosition 4.
        const QByteArray hints = property(icon, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
        if (hints.size() >= 12) {
            const auto *fields = reinterpret_cast<const qint32 *>(hints.constData());
            if (fields[0] & (1 | 4))
                found.askedPlace = QPoint(fields[1], fields[2]);
        }
        return found;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 64), nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(
                static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    bool isTrayPanel(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        const bool panel = reply
            && QByteArray(
                   static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply))
                == QByteArray("panel\0trayer\0", 13);
        std::free(reply);
        return panel;
    }

    // The first window below `top` (depth first) inside the tray host's panel that `matches`.
    template<typename Match> xcb_window_t find(xcb_window_t top, bool inPanel, const Match &matches)
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, top), nullptr);
        if (!tree)
            return XCB_NONE;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const QList<xcb_window_t> list(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        for (const xcb_window_t child : list) {
            if (inPanel && matches(child))
                return child;
            if (const xcb_window_t below = find(child, inPanel || isTrayPanel(child), matches); below != XCB_NONE)
                return below;
        }
        return XCB_NONE;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
};

std::string describe(const IconWindow &icon)
{
    std::string out = "icon window " + std::to_string(icon.window) + " at " + std::to_string(icon.inParent.x()) + ","
        + std::to_string(icon.inParent.y()) + " size " + std::to_string(icon.size.width()) + "x"
        + std::to_string(icon.size.height()) + " in a slot of " + std::to_string(icon.parentSize.width()) + "x"
        + std::to_string(icon.parentSize.height()) + (icon.viewable ? ", viewable" : ", not viewable");
    if (icon.askedPlace)
        out += ", asks for " + std::to_string(icon.askedPlace->x()) + "," + std::to_string(icon.askedPlace->y());
    return out;
}

#endif

} // namespace

#ifdef VANTREL_APP_PATH

TEST(TrayIconStartsX11Side, TheIconLiesInItsSlotAtEveryStart)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by TrayIconStartsX11.* on its own X server";
    XServer server;
    ASSERT_TRUE(server.ok());
    for (int start = 1; start <= starts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // A fresh state each time: the app starts signed out, its onboarding window beside the icon.
        IsolatedEnvironment environment;
        OwnedProcess app;
        app.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        app.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        QObject::connect(&app, &QProcess::readyRead, &app, [&] { output += app.readAll(); });
        app.start(QStringLiteral(VANTREL_APP_PATH), { QStringLiteral("--attach-only") });
        const auto ended = [&app] { return app.state() == QProcess::NotRunning; };
        // Generous limits: a start on a busy machine takes seconds.
        ASSERT_TRUE(waitUntil([&] { return output.contains("status item shown") || ended(); }, 120000))
            << output.toStdString();
        ASSERT_FALSE(ended()) << output.toStdString();
        std::optional<IconWindow> icon;
        ASSERT_TRUE(waitUntil(
            [&] {
                icon = server.embeddedIcon(app.processId());
                return (icon && icon->viewable) || ended();
            },
            60000))
            << "the tray host did not take the icon in: " << output.toStdString();
        ASSERT_TRUE(icon && icon->viewable) << output.toStdString();
        // Qt's own request keeps the window at the origin of its slot; any other place is one a
        // move asked for, which the window manager or the tray honours sooner or later.
        EXPECT_TRUE(!icon->askedPlace || *icon->askedPlace == QPoint(0, 0)) << describe(*icon);
        EXPECT_EQ(icon->inParent, QPoint(0, 0)) << describe(*icon);
        EXPECT_TRUE(QRect(QPoint(0, 0), icon->parentSize).contains(QRect(icon->inParent, icon->size)))
            << describe(*icon);
        app.terminate();
        EXPECT_TRUE(waitUntil(ended, 60000)) << "the app did not end on SIGTERM";
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(TrayIconStartsX11, TheIconLiesInItsSlotAtEveryStart)
{
    if (onTraySide())
        GTEST_SKIP() << "the desktop's side runs the other test";
    ScaledDesktop desktop;
    desktop.sideLimitMs = 900000;
    runOnTrayDesktop(QStringLiteral("TrayIconStartsX11Side.TheIconLiesInItsSlotAtEveryStart"), desktop);
}

#endif
