#include "HeadlessWayland.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace vantrel::test {

namespace {

constexpr int startLimitMs = 20000;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// A program on PATH or at one of the places Debian installs the portals.
QString findProgram(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, { q("/usr/libexec"), q("/usr/lib/xdg-desktop-portal") });
}

bool writeFile(const QString &path, const QString &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content.toUtf8()) >= 0;
}

QString tail(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    return all.mid(std::max(0, int(all.size()) - lines)).join(QLatin1Char('\n'));
}

} // namespace

QString HeadlessWayland::userName()
{
    return q("vantrel-test");
}

HeadlessWayland::HeadlessWayland()
    : HeadlessWayland(Options {})
{
}

HeadlessWayland::HeadlessWayland(Options options)
    : m_options(std::move(options))
    // Short: the compositor's and the bus's socket paths must fit in a socket address.
    , m_dir(q("/tmp/vantrel-wayland-XXXXXX"))
{
    start();
}

HeadlessWayland::~HeadlessWayland()
{
    for (auto it = m_parts.rbegin(); it != m_parts.rend(); ++it) {
        QProcess &process = *it->process;
        if (process.state() == QProcess::NotRunning)
            continue;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

bool HeadlessWayland::fail(const QString &reason)
{
    m_reason = reason;
    return false;
}

QString HeadlessWayland::folder() const
{
    return path(q("shared"));
}

QString HeadlessWayland::logs() const
{
    QString out;
    for (const Part &part : m_parts)
        out += q("--- %1\n").arg(part.name) + tail(path(q("logs/%1.log").arg(part.name)), 40) + QLatin1Char('\n');
    return out;
}

void HeadlessWayland::giveToUser(const QString &target) const
{
    if (!m_uid)
        return;
    if (::chown(QFile::encodeName(target).constData(), *m_uid, *m_gid) != 0)
        return;
    if (!QFileInfo(target).isDir())
        return;
    QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (::lchown(QFile::encodeName(it.next()).constData(), *m_uid, *m_gid) != 0)
            continue;
    }
}

void HeadlessWayland::wrap(QProcess &process, const QString &program, const QStringList &arguments) const
{
    // setpriv ends the part with the test (a crashed test leaves no desktop behind) and, as
    // root, switches to the desktop's user first.
    QStringList wrapped { q("--pdeathsig=TERM") };
    if (m_uid)
        wrapped << q("--reuid=%1").arg(*m_uid) << q("--regid=%1").arg(*m_gid) << q("--clear-groups");
    wrapped << q("--") << program << arguments;
    process.setProgram(findProgram(q("setpriv")));
    process.setArguments(wrapped);
}

QString HeadlessWayland::runnableByUser(const QString &program)
{
    const QFileInfo info(program);
    if (!m_uid || !info.isAbsolute() || !info.isFile())
        return program;
    const QString runnable = path(q("bin/") + info.fileName());
    if (!QFile::exists(runnable)) {
        QDir().mkpath(path(q("bin")));
        QFile::copy(program, runnable);
        QFile::setPermissions(runnable,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        giveToUser(path(q("bin")));
    }
    return runnable;
}

void HeadlessWayland::prepare(QProcess &process, const QString &program, const QStringList &arguments)
{
    wrap(process, runnableByUser(program), arguments);
    process.setProcessEnvironment(m_clientEnvironment);
    process.setWorkingDirectory(folder());
}

bool HeadlessWayland::startPart(
    const QString &name, const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    Part part { name, std::make_unique<QProcess>() };
    QProcess &process = *part.process;
    wrap(process, program, arguments);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(path(q("home")));
    const QString log = path(q("logs/%1.log").arg(name));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(log, QIODevice::Append);
    process.setStandardErrorFile(log, QIODevice::Append);
    process.start();
    const bool started = process.waitForStarted(5000);
    m_parts.push_back(std::move(part));
    if (!started)
        return fail(q("%1 did not start: %2").arg(name, process.errorString()));
    return true;
}

bool HeadlessWayland::waitForFile(const QString &part, const QString &file)
{
    QProcess &process = *m_parts.back().process;
    const QDeadlineTimer deadline(startLimitMs);
    while (!QFileInfo::exists(file)) {
        // Waiting on the part's end doubles as the pause between looks.
        if (process.waitForFinished(25) || process.state() == QProcess::NotRunning)
            return fail(q("%1 ended while starting\n%2").arg(part, logs()));
        if (deadline.hasExpired())
            return fail(q("%1 made no %2 within %3 ms\n%4").arg(part, file).arg(startLimitMs).arg(logs()));
    }
    return true;
}

bool HeadlessWayland::waitForBusName(const QString &part, const QString &busName)
{
    const QString connectionName = q("headless-wayland-") + QUuid::createUuid().toString(QUuid::Id128);
    bool owned = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, connectionName);
        QProcess &process = *m_parts.back().process;
        const QDeadlineTimer deadline(startLimitMs);
        while (bus.isConnected() && !(owned = bus.interface()->isServiceRegistered(busName).value())) {
            if (process.waitForFinished(25) || process.state() == QProcess::NotRunning)
                break;
            if (deadline.hasExpired())
                break;
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    if (!owned)
        return fail(q("%1 did not take %2 on the bus\n%3").arg(part, busName, logs()));
    return true;
}

bool HeadlessWayland::writeFiles()
{
    for (const char *sub : { "run", "run/pulse", "home/.cache", "home/.config", "home/.local/share",
             "home/.local/state", "tmp", "logs", "shared", "state", "portals" })
        QDir().mkpath(path(q(sub)));
    QFile::setPermissions(path(q("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Whoever connects is the desktop's user, or root (the test itself, to see the parts come up).
    const QString rootAllowed = m_uid ? q("<allow user=\"root\"/>") : QString();
    const bool wrote = writeFile(path(q("bus.conf")),
                           q("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\">%2<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                               .arg(path(q("run/bus")), rootAllowed))
        && writeFile(path(q("sway.conf")),
            q("xwayland disable\noutput HEADLESS-1 resolution %1x%2 position 0 0 bg %3 solid_color\n")
                .arg(m_options.size.width())
                .arg(m_options.size.height())
                .arg(m_options.background.name()))
        // The portal's backends, of this desktop only: the wlroots one for Screenshot, the
        // stand-in for ScreenCast, and the GTK one for Access, beside which alone the portal
        // offers Screenshot (it is never called for an unconfined app).
        && writeFile(path(q("portals/wlr.portal")),
            q("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.wlr\n"
              "Interfaces=org.freedesktop.impl.portal.Screenshot;\nUseIn=sway\n"))
        && writeFile(path(q("portals/vantrel-test.portal")),
            q("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.vantreltest\n"
              "Interfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=sway\n"))
        && writeFile(path(q("pulse.pa")),
            q("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
              "load-module module-null-sink sink_name=vantrel_test_sink\n"
              "set-default-source vantrel_test_sink.monitor\n")
                .arg(path(q("run/pulse/native"))))
        && writeFile(path(q("portals/gtk.portal")),
            q("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
              "Interfaces=org.freedesktop.impl.portal.Access;\nUseIn=gnome\n"));
    if (!wrote)
        return fail(q("cannot write the desktop's files in ") + m_dir.path());
    giveToUser(m_dir.path());
    return true;
}

bool HeadlessWayland::start()
{
    if (!m_dir.isValid())
        return fail(q("no temporary folder"));
    const QStringList programs { q("setpriv"), q("dbus-daemon"), q("sway"), q("pipewire"), q("wireplumber"),
        q("xdg-desktop-portal"), q("xdg-desktop-portal-wlr"), q("grim") };
    QStringList missing;
    if (m_options.soundServer && findProgram(q("pulseaudio")).isEmpty())
        missing << q("pulseaudio");
    for (const QString &program : programs)
        if (findProgram(program).isEmpty())
            missing << program;
    // xdg-desktop-portal offers Screenshot only beside an Access implementation, which the GTK
    // backend brings.
    if (!QFile::exists(q("/usr/share/xdg-desktop-portal/portals/gtk.portal")))
        missing << q("xdg-desktop-portal-gtk");
    if (!missing.isEmpty())
        return fail(q("not installed: %1 (scripts/install-deps.sh installs them)").arg(missing.join(q(", "))));
    if (::geteuid() == 0) {
        const struct passwd *user = ::getpwnam(userName().toUtf8().constData());
        if (!user)
            return fail(q("running as root without the user %1 to run the desktop as "
                          "(tests/wayland-test-user.sh makes it)")
                            .arg(userName()));
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
    }
    if (!writeFiles())
        return false;

    const QString home = path(q("home"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS",
             "PULSE_SERVER", "QT_QPA_PLATFORM", "PIPEWIRE_REMOTE" })
        env.remove(q(name));
    m_busAddress = q("unix:path=") + path(q("run/bus"));
    env.insert(q("HOME"), home);
    env.insert(q("XDG_CONFIG_HOME"), home + q("/.config"));
    env.insert(q("XDG_CACHE_HOME"), home + q("/.cache"));
    env.insert(q("XDG_DATA_HOME"), home + q("/.local/share"));
    env.insert(q("XDG_STATE_HOME"), home + q("/.local/state"));
    env.insert(q("XDG_RUNTIME_DIR"), path(q("run")));
    env.insert(q("TMPDIR"), path(q("tmp")));
    env.insert(q("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(q("XDG_SESSION_TYPE"), q("wayland"));
    env.insert(q("XDG_CURRENT_DESKTOP"), q("sway"));
    env.insert(q("LANG"), q("C.UTF-8"));

    if (!startPart(q("dbus"), findProgram(q("dbus-daemon")),
            { q("--nofork"), q("--nopidfile"), q("--config-file=") + path(q("bus.conf")) }, env)
        || !waitForFile(q("dbus"), path(q("run/bus"))))
        return false;

    QProcessEnvironment swayEnv = env;
    swayEnv.insert(q("WLR_BACKENDS"), q("headless"));
    swayEnv.insert(q("WLR_RENDERER"), q("pixman"));
    swayEnv.insert(q("WLR_LIBINPUT_NO_DEVICES"), q("1"));
    swayEnv.insert(q("WLR_HEADLESS_OUTPUTS"), q("1"));
    if (!startPart(q("sway"), findProgram(q("sway")), { q("--config"), path(q("sway.conf")) }, swayEnv))
        return false;
    // The compositor names its socket itself: the first free "wayland-N".
    QString socket;
    {
        QProcess &sway = *m_parts.back().process;
        const QDeadlineTimer deadline(startLimitMs);
        while (socket.isEmpty()) {
            const QStringList found = QDir(path(q("run"))).entryList({ q("wayland-*") }, QDir::System | QDir::Files);
            for (const QString &name : found)
                if (!name.endsWith(q(".lock")))
                    socket = name;
            if (!socket.isEmpty())
                break;
            if (sway.waitForFinished(25) || sway.state() == QProcess::NotRunning)
                return fail(q("sway ended while starting\n") + logs());
            if (deadline.hasExpired())
                return fail(q("sway made no socket within %1 ms\n%2").arg(startLimitMs).arg(logs()));
        }
    }
    env.insert(q("WAYLAND_DISPLAY"), socket);

    if (!startPart(q("pipewire"), findProgram(q("pipewire")), {}, env)
        || !waitForFile(q("pipewire"), path(q("run/pipewire-0"))))
        return false;
    if (!startPart(q("wireplumber"), findProgram(q("wireplumber")), {}, env))
        return false;
    if (m_options.soundServer
        && (!startPart(q("pulseaudio"), findProgram(q("pulseaudio")),
                { q("-n"), q("-F"), path(q("pulse.pa")), q("--daemonize=no"), q("--exit-idle-time=-1"),
                    q("--use-pid-file=no"), q("--disable-shm=yes") },
                env)
            || !waitForFile(q("pulseaudio"), path(q("run/pulse/native")))))
        return false;
    if (!startPart(q("portal-wlr"), findProgram(q("xdg-desktop-portal-wlr")), { q("--loglevel=INFO") }, env)
        || !waitForBusName(q("portal-wlr"), q("org.freedesktop.impl.portal.desktop.wlr")))
        return false;
    QStringList castArguments;
    if (m_options.refuseScreenCast)
        castArguments << q("--refuse");
    if (!startPart(q("screen-cast"), runnableByUser(q(VANTREL_SCREEN_CAST_STANDIN)), castArguments, env)
        || !waitForBusName(q("screen-cast"), q("org.freedesktop.impl.portal.desktop.vantreltest")))
        return false;
    QProcessEnvironment portalEnv = env;
    portalEnv.insert(q("XDG_DESKTOP_PORTAL_DIR"), path(q("portals")));
    if (!startPart(q("portal"), findProgram(q("xdg-desktop-portal")), { q("--verbose") }, portalEnv)
        || !waitForBusName(q("portal"), q("org.freedesktop.portal.Desktop")))
        return false;

    m_clientEnvironment = env;
    m_clientEnvironment.insert(q("QT_QPA_PLATFORM"), q("wayland"));
    m_clientEnvironment.insert(q("VANTREL_STATE_DIR"), path(q("state")));
    m_clientEnvironment.insert(q("VANTREL_CONFIG_PATH"), path(q("state/vantrel.json")));
    m_clientEnvironment.insert(q("VANTREL_LOG_DIR"), path(q("state/logs")));
    return true;
}

} // namespace vantrel::test
