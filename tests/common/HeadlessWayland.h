#pragma once
// A headless Wayland desktop for a test's lifetime, as Xvfb is for the X tests: sway on its
// headless backend (software rendering, no input devices), PipeWire with WirePlumber, and
// xdg-desktop-portal with its wlroots backend (Screenshot), all on a private session bus and
// runtime folder of their own. Nothing is started on demand by the bus.
//
// ScreenCast is served by tests/helpers/screen_cast_standin.cpp in place of the wlroots
// backend, whose Debian 12 version cannot share an output rendered without a GPU: it streams
// the real output (grim's frames) into PipeWire, behind the real portal.
//
// Sway refuses to run as root, and the portal tells its callers apart by their processes: when
// the tests run as root (CI), the desktop, its services and every client set up with prepare()
// run as the unprivileged user `userName()`, which tests/wayland-test-user.sh creates (the
// Wayland tests' CTest set-up runs it). Otherwise everything runs as the test's own user.
//
//     test::HeadlessWayland desktop;
//     if (!desktop.isRunning())
//         GTEST_SKIP() << desktop.unavailableReason().toStdString();
//     QProcess app;
//     desktop.prepare(app, program, arguments); // as the desktop's user, in its environment
//     app.start();
//
// The screen is one output, "HEADLESS-1", of `Options::size`, filled with `Options::background`.
// The ScreenCast portal shares it without asking, or refuses the way a user declining the
// desktop's dialog does (`Options::refuseScreenCast`). The Screenshot portal of
// xdg-desktop-portal-wlr always writes /tmp/out.png (grim), whatever the desktop: a CTest entry
// whose tests take screenshots holds RESOURCE_LOCK wayland-screenshot.
//
// Starting waits (with deadlines) until each part answers; a missing program, a missing user
// or a part that does not come up leaves the desktop not running, with the reason and what the
// parts printed. Everything ends, in reverse order, with the object.

#include <QColor>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel::test {

class HeadlessWayland
{
public:
    struct Options
    {
        QSize size { 640, 480 };
        QColor background { 0x33, 0x66, 0xaa };
        // The ScreenCast dialog is declined (as a user refusing to share does).
        bool refuseScreenCast = false;
        // A PulseAudio server where clients look by default ($XDG_RUNTIME_DIR/pulse/native),
        // whose default source is the silence of a null sink.
        bool soundServer = false;
    };

    HeadlessWayland();
    explicit HeadlessWayland(Options options);
    ~HeadlessWayland();
    HeadlessWayland(const HeadlessWayland &) = delete;
    HeadlessWayland &operator=(const HeadlessWayland &) = delete;

    bool isRunning() const { return m_reason.isEmpty(); }
    // Why it is not running (for GTEST_SKIP or a failure message); empty while it runs.
    QString unavailableReason() const { return m_reason; }

    // What a client of this desktop runs with: its bus, runtime folder, compositor socket, a
    // home and XDG folders inside the desktop's folder, TMPDIR, XDG_SESSION_TYPE "wayland",
    // XDG_CURRENT_DESKTOP "sway", QT_QPA_PLATFORM "wayland"; no DISPLAY.
    QProcessEnvironment environment() const { return m_clientEnvironment; }
    // Sets `process` up to run `program` with `arguments` as the desktop's user, in
    // environment(). A program given by path is copied into the desktop's folder first, so a
    // build folder the user cannot enter (a clone under /root) does not matter.
    void prepare(QProcess &process, const QString &program, const QStringList &arguments);
    // A folder that the test and the desktop's user can both write (outputs of clients).
    QString folder() const;
    // What the desktop's parts have printed so far.
    QString logs() const;

    // The unprivileged user the desktop runs as when the tests run as root.
    static QString userName();

private:
    struct Part
    {
        QString name;
        std::unique_ptr<QProcess> process;
    };

    bool start();
    bool writeFiles();
    bool startPart(const QString &name, const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment);
    bool waitForFile(const QString &name, const QString &path);
    bool waitForBusName(const QString &part, const QString &busName);
    void wrap(QProcess &process, const QString &program, const QStringList &arguments) const;
    QString runnableByUser(const QString &program);
    void giveToUser(const QString &path) const;
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    bool fail(const QString &reason);

    Options m_options;
    QTemporaryDir m_dir;
    QString m_reason;
    // The desktop's user when the tests run as root.
    std::optional<uint> m_uid;
    std::optional<uint> m_gid;
    QString m_busAddress;
    QProcessEnvironment m_clientEnvironment;
    std::vector<Part> m_parts;
};

} // namespace vantrel::test
