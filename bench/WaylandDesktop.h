#pragma once
// The Wayland counterpart of XDesktop.h: sway on its headless backend (software rendering, no
// input devices) with swaybar as the tray host (StatusNotifierItem), a session bus and an
// unlocked login keyring of its own. Nothing else runs on it, so an app measured here and on
// the X desktop differs only by its display server and tray protocol.
//
// Sway refuses to run as root: when the benchmark runs as root, the desktop and every program
// prepared for it run as the unprivileged user `userName()` (tests/wayland-test-user.sh makes
// it); the bus lets root in too, for the benchmark's own look-ups. Otherwise everything runs as
// the benchmark's user. Everything it starts ends with it.
//
// Windows are found and closed through sway's IPC (swaymsg): a top-level's pid and title come
// from the layout tree, and `kill` asks the window to close as its close button would.

#include "VantrelProtocol/Json.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace vantrel::bench {

class WaylandDesktop
{
public:
    struct Window
    {
        qint64 id = 0;
        QString title;
    };

    WaylandDesktop()
        // Short: the compositor's and the bus's socket paths must fit in a socket address.
        : m_dir(QStringLiteral("/tmp/vantrel-bench-wl-XXXXXX"))
    {
        start();
    }

    ~WaylandDesktop()
    {
        for (auto it = m_parts.rbegin(); it != m_parts.rend(); ++it) {
            QProcess &process = **it;
            if (process.state() == QProcess::NotRunning)
                continue;
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }

    WaylandDesktop(const WaylandDesktop &) = delete;
    WaylandDesktop &operator=(const WaylandDesktop &) = delete;

    const QString &error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }
    static QString userName() { return QStringLiteral("vantrel-test"); }

    // What a program on this desktop runs with: its bus, the compositor's socket (by full path,
    // so the program's XDG_RUNTIME_DIR may be a folder of its own), the Wayland platform, no
    // DISPLAY. A folder given to the program (`ownFolder`) becomes the desktop user's.
    QProcessEnvironment environment() const { return m_clientEnv; }
    void prepare(QProcess &process, const QString &ownFolder) const
    {
        giveToUser(ownFolder);
        wrap(process, process.program(), process.arguments());
    }

    // Runs `program` once as the desktop's user in its environment; true when it exits 0.
    bool runAsUser(const QString &program, const QStringList &arguments, int timeoutMs) const
    {
        QProcess process;
        wrap(process, runnable(program), arguments);
        process.setProcessEnvironment(m_clientEnv);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        const bool finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            fprintf(stderr, "%s: %s\n", qPrintable(program), process.readAll().constData());
            return false;
        }
        return true;
    }

    // A copy of `program` the desktop's user can run (a build folder it cannot enter does not
    // matter).
    QString runnable(const QString &program) const
    {
        if (!m_uid)
            return program;
        const QString copy = m_dir.filePath(QStringLiteral("bin/") + QFileInfo(program).fileName());
        if (!QFile::exists(copy)) {
            QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
            QFile::copy(program, copy);
            QFile::setPermissions(copy,
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                    | QFile::ReadOther | QFile::ExeOther);
        }
        return copy;
    }

    // The top-level windows of the process, as sway lays them out.
    std::vector<Window> windowsOf(qint64 pid) const
    {
        std::vector<Window> found;
        const QByteArray tree = swaymsg({ QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r") });
        if (const std::optional<protocol::AnyCodable> root = protocol::Json::parse(tree))
            collectWindows(*root, pid, found);
        return found;
    }

    // Asks the window to close, as its close button does.
    void close(const Window &window) const { swaymsg({ QStringLiteral("[con_id=%1] kill").arg(window.id) }); }

    static bool waitUntil(const std::function<bool()> &done, int timeoutMs) { return pumpUntil(done, timeoutMs, 50); }

private:
    static constexpr int startLimitMs = 20000;

    bool fail(const QString &reason)
    {
        m_error = reason;
        return false;
    }

    QString path(const char *relative) const { return m_dir.filePath(QString::fromUtf8(relative)); }

    void giveToUser(const QString &target) const
    {
        if (!m_uid)
            return;
        if (::chown(QFile::encodeName(target).constData(), *m_uid, *m_gid) != 0 || !QFileInfo(target).isDir())
            return;
        QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (::lchown(QFile::encodeName(it.next()).constData(), *m_uid, *m_gid) != 0)
                continue;
        }
    }

    // setpriv ends the program with the benchmark and, as root, switches to the desktop's user.
    void wrap(QProcess &process, const QString &program, const QStringList &arguments) const
    {
        QStringList wrapped { QStringLiteral("--pdeathsig=TERM") };
        if (m_uid)
            wrapped << QStringLiteral("--reuid=%1").arg(*m_uid) << QStringLiteral("--regid=%1").arg(*m_gid)
                    << QStringLiteral("--clear-groups");
        wrapped << QStringLiteral("--") << program << arguments;
        process.setProgram(QStandardPaths::findExecutable(QStringLiteral("setpriv")));
        process.setArguments(wrapped);
    }

    QProcess &startPart(const char *name, const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env, QProcess::InputChannelMode input = QProcess::ManagedInputChannel)
    {
        m_parts.push_back(std::make_unique<QProcess>());
        QProcess &process = *m_parts.back();
        wrap(process, program, arguments);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(path("home"));
        process.setInputChannelMode(input);
        const QString log = path("logs/") + QString::fromUtf8(name) + QStringLiteral(".log");
        process.setStandardOutputFile(log, QIODevice::Append);
        process.setStandardErrorFile(log, QIODevice::Append);
        process.start();
        return process;
    }

    QString log(const char *name) const
    {
        QFile file(path("logs/") + QString::fromUtf8(name) + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000)) : QString();
    }

    // The bus answers for `name` (asked as the benchmark's user, which the bus lets in).
    bool waitForBusName(const QString &name)
    {
        QProcess wait;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        wait.setProcessEnvironment(env);
        wait.start(QStringLiteral("gdbus"),
            { QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                QString::number(startLimitMs / 1000), name });
        return waitUntil([&] { return wait.state() == QProcess::NotRunning; }, startLimitMs + 5000)
            && wait.exitStatus() == QProcess::NormalExit && wait.exitCode() == 0;
    }

    bool waitForFile(const QString &file, const QProcess &part)
    {
        return waitUntil([&] { return QFileInfo::exists(file) || part.state() == QProcess::NotRunning; }, startLimitMs)
            && QFileInfo::exists(file);
    }

    bool writeFile(const char *name, const QString &content)
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content.toUtf8()) >= 0;
    }

    bool start()
    {
        for (const char *program :
            { "setpriv", "dbus-daemon", "sway", "swaybar", "swaymsg", "gdbus", "gnome-keyring-daemon" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return fail(
                    QStringLiteral("%1 is not installed (scripts/install-deps.sh)").arg(QLatin1String(program)));
        }
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        if (::geteuid() == 0) {
            const struct passwd *user = ::getpwnam(userName().toUtf8().constData());
            if (!user)
                return fail(QStringLiteral("running as root without the user %1 to run sway as "
                                           "(tests/wayland-test-user.sh makes it)")
                                .arg(userName()));
            m_uid = user->pw_uid;
            m_gid = user->pw_gid;
        }
        for (const char *sub : { "run", "home/.config", "home/.local/share", "home/.cache", "logs", "bin" })
            QDir().mkpath(path(sub));
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString rootAllowed = m_uid ? QStringLiteral("<allow user=\"root\"/>") : QString();
        m_busAddress = QStringLiteral("unix:path=") + path("run/bus");
        const bool wrote
            = writeFile("bus.conf",
                  QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>%1</listen><auth>EXTERNAL</auth>"
                                 "<policy context=\"default\">%2<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                      .arg(m_busAddress, rootAllowed))
            // The bar only hosts the tray: no status line.
            && writeFile("sway.conf",
                QStringLiteral("xwayland disable\n"
                               "output HEADLESS-1 resolution 1280x800 position 0 0 bg #336699 solid_color\n"
                               "bar {\n  position top\n  tray_output *\n}\n"));
        if (!wrote)
            return fail(QStringLiteral("cannot write the desktop's files in ") + m_dir.path());
        giveToUser(m_dir.path());

        const QString home = path("home");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
            { "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SWAYSOCK", "QT_QPA_PLATFORMTHEME", "QT_QPA_PLATFORM" })
            env.remove(QString::fromUtf8(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));

        const QProcess &bus = startPart("dbus", QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
            { QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--config-file=") + path("bus.conf") },
            env);
        if (!waitForFile(path("run/bus"), bus))
            return fail(QStringLiteral("the bus did not start: ") + log("dbus"));

        // An unlocked login keyring: a throw-away password creates it.
        QProcess &keyring = startPart("keyring", QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")),
            { QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets") },
            env);
        if (!keyring.waitForStarted(5000))
            return fail(QStringLiteral("gnome-keyring-daemon did not start"));
        keyring.write("bench-login");
        keyring.waitForBytesWritten(5000);
        keyring.closeWriteChannel();
        if (!waitForBusName(QStringLiteral("org.freedesktop.secrets")))
            return fail(QStringLiteral("the keyring did not take its name: ") + log("keyring"));

        QProcessEnvironment swayEnv = env;
        swayEnv.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        swayEnv.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        swayEnv.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        swayEnv.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("1"));
        const QProcess &sway = startPart("sway", QStandardPaths::findExecutable(QStringLiteral("sway")),
            { QStringLiteral("--config"), path("sway.conf") }, swayEnv);
        // The compositor names its sockets itself: the first free "wayland-N", and its IPC's.
        const auto socketNamed = [this](const QString &pattern) {
            for (const QString &name : QDir(path("run")).entryList({ pattern }, QDir::System | QDir::Files)) {
                if (!name.endsWith(QStringLiteral(".lock")))
                    return path("run/") + name;
            }
            return QString();
        };
        if (!waitUntil(
                [&] {
                    m_waylandSocket = socketNamed(QStringLiteral("wayland-*"));
                    m_swaySocket = socketNamed(QStringLiteral("sway-ipc.*.sock"));
                    return (!m_waylandSocket.isEmpty() && !m_swaySocket.isEmpty())
                        || sway.state() == QProcess::NotRunning;
                },
                startLimitMs)
            || m_waylandSocket.isEmpty() || m_swaySocket.isEmpty())
            return fail(QStringLiteral("sway made no sockets: ") + log("sway"));
        // swaybar, which sway starts for its bar, is the tray's watcher and host.
        if (!waitForBusName(QStringLiteral("org.kde.StatusNotifierWatcher")))
            return fail(QStringLiteral("swaybar did not take the tray's watcher name: ") + log("sway"));

        m_clientEnv = env;
        m_clientEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
        m_clientEnv.insert(QStringLiteral("SWAYSOCK"), m_swaySocket);
        m_clientEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_clientEnv.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        return true;
    }

    QByteArray swaymsg(const QStringList &arguments) const
    {
        QProcess process;
        process.start(QStandardPaths::findExecutable(QStringLiteral("swaymsg")),
            QStringList { QStringLiteral("-s"), m_swaySocket } + arguments);
        waitUntil([&] { return process.state() == QProcess::NotRunning; }, 5000);
        return process.readAllStandardOutput();
    }

    static void collectWindows(const protocol::AnyCodable &node, qint64 pid, std::vector<Window> &into)
    {
        const protocol::AnyCodable *owner = node.find(QLatin1StringView("pid"));
        if (owner && owner->intValue() == pid) {
            Window window;
            if (const protocol::AnyCodable *id = node.find(QLatin1StringView("id")))
                window.id = id->intValue().value_or(0);
            if (const protocol::AnyCodable *name = node.find(QLatin1StringView("name")))
                window.title = name->stringValue().value_or(QString());
            into.push_back(window);
            return;
        }
        for (const char *children : { "nodes", "floating_nodes" }) {
            const protocol::AnyCodable *list = node.find(QLatin1StringView(children));
            if (list && list->isArray()) {
                for (const protocol::AnyCodable &child : list->asArray())
                    collectWindows(child, pid, into);
            }
        }
    }

    QTemporaryDir m_dir;
    QString m_error;
    std::optional<uint> m_uid;
    std::optional<uint> m_gid;
    QString m_busAddress;
    QString m_waylandSocket;
    QString m_swaySocket;
    QProcessEnvironment m_clientEnv;
    std::vector<std::unique_ptr<QProcess>> m_parts;
};

} // namespace vantrel::bench
