#pragma once
// A desktop of the benchmark's own, as a user runs the app: an X server (Xvfb), a window manager
// (openbox), a session bus with an unlocked keyring (gnome-keyring's Secret Service), and a tray
// host (trayer) that embeds tray icons over XEmbed. Everything it starts ends with it.
//
// Its X connection also finds a program's top-level windows (by _NET_WM_PID in the window
// manager's client list) and asks one to close, as the title bar's close button would.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel::bench {

class XDesktop
{
public:
    XDesktop()
    {
        for (const char *program : { "Xvfb", "openbox", "trayer", "dbus-daemon" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                m_error = QStringLiteral("%1 is not installed (scripts/install-deps.sh)").arg(QLatin1String(program));
                return;
            }
        }
        if (!startServer() || !startBus())
            return;
        startKeyring();
        m_env.insert(QStringLiteral("DISPLAY"), m_display);
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        m_env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));

        m_connection = xcb_connect(qPrintable(m_display), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            m_error = QStringLiteral("cannot connect to %1").arg(m_display);
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;

        start(m_windowManager, QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        if (!waitUntil([this] { return windowManagerRunning(); }, 20000)) {
            m_error = QStringLiteral("openbox did not take the screen");
            return;
        }
        start(m_tray, QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                QStringLiteral("24"), QStringLiteral("--transparent"), QStringLiteral("false") });
        if (!waitUntil([this] { return trayHostRunning(); }, 20000))
            m_error = QStringLiteral("trayer did not take the tray selection");
    }

    ~XDesktop()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        for (QProcess *process : { &m_tray, &m_windowManager, &m_keyring, &m_bus, &m_server }) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    const QString &error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }
    const QString &busAddress() const { return m_busAddress; }
    bool hasKeyring() const { return m_keyring.state() == QProcess::Running; }

    // The environment a program on this desktop starts with.
    QProcessEnvironment environment() const { return m_env; }

    // The top-level windows the window manager manages for the process.
    std::vector<xcb_window_t> windowsOf(qint64 pid) const
    {
        std::vector<xcb_window_t> found;
        for (xcb_window_t window : cardinals(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
            const std::vector<uint32_t> owner = cardinals(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
            if (!owner.empty() && qint64(owner.front()) == pid)
                found.push_back(window);
        }
        return found;
    }

    // The window's title (_NET_WM_NAME).
    QString title(xcb_window_t window) const
    {
        auto *reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr);
        QString value;
        if (reply && reply->format == 8)
            value = QString::fromUtf8(
                static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    // Asks the window to close (WM_DELETE_WINDOW), as its close button does.
    void close(xcb_window_t window) const
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    static bool waitUntil(const std::function<bool()> &done, int timeoutMs) { return pumpUntil(done, timeoutMs, 50); }

private:
    bool startServer()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-ac"), QStringLiteral("-noreset") });
        m_server.start();
        QByteArray number;
        if (!waitUntil(
                [&] {
                    number += m_server.readAllStandardOutput();
                    return number.contains('\n') || m_server.state() == QProcess::NotRunning;
                },
                20000)
            || number.trimmed().isEmpty()) {
            m_error = QStringLiteral("Xvfb named no display");
            return false;
        }
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        return true;
    }

    // A session bus of its own: the app's keyring and notifications talk to it, and with no
    // StatusNotifier host on it the tray icon goes to the X tray host.
    bool startBus()
    {
        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        m_bus.setArguments(
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        m_bus.start();
        QByteArray address;
        if (!waitUntil(
                [&] {
                    address += m_bus.readAllStandardOutput();
                    return address.contains('\n') || m_bus.state() == QProcess::NotRunning;
                },
                20000)
            || address.trimmed().isEmpty()) {
            m_error = QStringLiteral("dbus-daemon named no address");
            return false;
        }
        m_busAddress = QString::fromLatin1(address.trimmed());
        return true;
    }

    // An unlocked login keyring in a throw-away home; without one the app starts signed out.
    void startKeyring()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        env.insert(QStringLiteral("HOME"), m_keyringHome.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_keyringHome.path() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_keyringHome.path());
        m_keyring.setProcessEnvironment(env);
        m_keyring.setProcessChannelMode(QProcess::MergedChannels);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
            { QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets") });
        if (!m_keyring.waitForStarted(5000))
            return;
        // An empty password creates no login keyring (every store would then wait for a prompt
        // nobody answers): a throw-away one creates it, unlocked.
        m_keyring.write("bench-login");
        // Sent now: the wait below runs no event loop that would send it.
        m_keyring.waitForBytesWritten(5000);
        m_keyring.closeWriteChannel();
        // The daemon takes its name on the bus once the keyring is unlocked.
        QProcess wait;
        QProcessEnvironment busEnv = QProcessEnvironment::systemEnvironment();
        busEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        wait.setProcessEnvironment(busEnv);
        wait.start(QStringLiteral("gdbus"),
            { QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("--timeout"), QStringLiteral("20"),
                QStringLiteral("org.freedesktop.secrets") });
        if (!wait.waitForFinished(25000) || wait.exitCode() != 0) {
            m_keyring.kill();
            m_keyring.waitForFinished(3000);
        }
    }

    void start(QProcess &process, const QString &program, const QStringList &arguments)
    {
        process.setProcessEnvironment(m_env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
    }

    // A window manager that follows the desktop conventions names itself on the root window.
    bool windowManagerRunning() const
    {
        return !cardinals(m_root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty();
    }

    bool trayHostRunning() const
    {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(0);
        auto *reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom(name.constData())), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    xcb_atom_t atom(const char *name) const
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

    std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        auto *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 4096), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    QString m_error;
    QString m_display;
    QString m_busAddress;
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
    QTemporaryDir m_keyringHome;
    QProcess m_server;
    QProcess m_bus;
    QProcess m_keyring;
    QProcess m_windowManager;
    QProcess m_tray;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

} // namespace vantrel::bench
