// The real permission backends against real facilities: a private D-Bus daemon with our own
// services, model files in a temporary folder, an NMEA log for Qt Positioning, the X server
// the suite runs under (xvfb-run) and Qt Multimedia's own device lists.
#include "Vantrel/Platform/AudioInputDevices.h"
#include "Vantrel/Platform/DBusPermissionBackends.h"
#include "Vantrel/Platform/MediaDevicePermissionBackend.h"
#include "Vantrel/Platform/PositioningPermissionBackend.h"
#include "Vantrel/Platform/RemoteDesktopPermissionBackend.h"
#include "Vantrel/Platform/SpeechModelPermissionBackend.h"
#include "Vantrel/Platform/VideoInputDevices.h"
#include "Vantrel/Platform/X11PermissionBackend.h"
#include "Vantrel/Platform/XdgDesktopPortal.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QAudioDevice>
#include <QCameraDevice>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QMediaDevices>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::waitUntil;

namespace {

class A11yBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    QString address;
    int asked = 0;
public Q_SLOTS:
    QString GetAddress()
    {
        ++asked;
        return address;
    }
};

// The desktop portal's RemoteDesktop interface as far as the permission reads it (the real
// portal needs a desktop backend that Debian 12 cannot run headless).
class RemoteDesktopPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)
    Q_PROPERTY(uint version READ version)
public:
    uint devices = 0;
    uint availableDeviceTypes() const { return devices; }
    uint version() const { return 2; }
};

} // namespace

TEST(PermissionBackends, AutomationOnWaylandFollowsTheRemoteDesktopPortal)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("portal-perm-client"));
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, QStringLiteral("portal-perm-server"));
    ASSERT_TRUE(client.isConnected() && server.isConnected());
    const auto backend = std::make_shared<RemoteDesktopPermissionBackend>(client, 2000);
    // No portal at all: not granted.
    EXPECT_FALSE(runTask(backend->granted()).value_or(true));

    RemoteDesktopPortal portal;
    ASSERT_TRUE(server.registerObject(XdgDesktopPortal::objectPath, &portal, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(server.registerService(XdgDesktopPortal::service));
    portal.devices = 2; // a pointer only
    EXPECT_FALSE(runTask(backend->granted()).value_or(true));
    portal.devices = 1 | 2; // keyboard and pointer
    EXPECT_TRUE(runTask(backend->granted()).value_or(false));

    // Remembered until the portal changes owner.
    const auto remembering = std::make_shared<RemoteDesktopPermissionBackend>(client, 2000, true);
    EXPECT_TRUE(runTask(remembering->granted()).value_or(false));
    portal.devices = 0;
    EXPECT_TRUE(runTask(remembering->granted()).value_or(false));
    server.unregisterService(XdgDesktopPortal::service);
    EXPECT_TRUE(waitUntil([&] { return !runTask(remembering->granted()).value_or(true); }));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-perm-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-perm-server"));
}

TEST(PermissionBackends, NotificationsFollowTheServiceOnTheBus)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("perm-client"));
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, QStringLiteral("perm-server"));
    ASSERT_TRUE(client.isConnected() && server.isConnected());
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    DBusServicePermissionBackend backend(client, name);
    EXPECT_EQ(runTask(backend.granted()), false);
    ASSERT_TRUE(server.registerService(name));
    EXPECT_EQ(runTask(backend.granted()), true);
    ASSERT_TRUE(server.unregisterService(name));
    EXPECT_EQ(runTask(backend.granted()), false);
    // A bus that is gone answers "no" instead of failing.
    DBusServicePermissionBackend offline(QDBusConnection(QStringLiteral("no-such-connection")), name);
    EXPECT_EQ(runTask(offline.granted()), false);
    QDBusConnection::disconnectFromBus(QStringLiteral("perm-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("perm-server"));
}

TEST(PermissionBackends, AccessibilityNeedsTheAtSpiBusToAnswerWithAnAddress)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("a11y-client"));
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, QStringLiteral("a11y-server"));
    AtSpiPermissionBackend backend(client, 2000);
    EXPECT_EQ(runTask(backend.granted()), false); // nobody owns org.a11y.Bus
    A11yBus a11y;
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/a11y/bus"), &a11y, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.a11y.Bus")));
    EXPECT_EQ(runTask(backend.granted()), false); // answers, but with no bus address
    a11y.address = QStringLiteral("unix:path=/tmp/at-spi-test");
    EXPECT_EQ(runTask(backend.granted()), true);
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y-server"));
}

// Remembering backends ask the bus once and then only after the service changed owner.
TEST(PermissionBackends, RememberedAnswersLastUntilTheServiceChangesOwner)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("kept-client"));
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, QStringLiteral("kept-server"));
    ASSERT_TRUE(client.isConnected() && server.isConnected());
    const QString notifications = QStringLiteral("org.freedesktop.Notifications");
    DBusServicePermissionBackend backend(client, notifications, 2000, true);
    AtSpiPermissionBackend accessibility(client, 2000, true);
    EXPECT_EQ(runTask(backend.granted()), false);
    EXPECT_EQ(runTask(accessibility.granted()), false);

    ASSERT_TRUE(server.registerService(notifications));
    EXPECT_TRUE(waitUntil([&] { return runTask(backend.granted()) == true; }, 10000));
    // The AT-SPI bus answers with no address first; the answer is kept while its owner stays,
    // and asked again once the owner changes.
    A11yBus a11y;
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/a11y/bus"), &a11y, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.a11y.Bus")));
    ASSERT_TRUE(waitUntil(
        [&] {
            runTask(accessibility.granted());
            return a11y.asked == 1;
        },
        10000));
    a11y.address = QStringLiteral("unix:path=/tmp/at-spi-test");
    EXPECT_EQ(runTask(accessibility.granted()), false);
    EXPECT_EQ(a11y.asked, 1);
    ASSERT_TRUE(server.unregisterService(QStringLiteral("org.a11y.Bus")));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.a11y.Bus")));
    EXPECT_TRUE(waitUntil([&] { return runTask(accessibility.granted()) == true; }, 10000));
    EXPECT_GE(a11y.asked, 2);

    // What is kept can be read without a question, until the owner changes.
    EXPECT_EQ(backend.knownAnswer(), std::optional<bool>(true));
    ASSERT_TRUE(server.unregisterService(notifications));
    EXPECT_TRUE(waitUntil([&] { return !backend.knownAnswer(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return runTask(backend.granted()) == false; }, 10000));
    QDBusConnection::disconnectFromBus(QStringLiteral("kept-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("kept-server"));
}

TEST(PermissionBackends, SpeechNeedsEveryModelFile)
{
    QTemporaryDir dir;
    const QStringList files = SpeechModelPermissionBackend::defaultRequiredFiles();
    SpeechModelPermissionBackend backend(dir.path());
    EXPECT_EQ(runTask(backend.granted()), false);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("en-us")));
    for (qsizetype i = 0; i < files.size(); ++i) {
        EXPECT_EQ(runTask(backend.granted()), false) << i;
        QFile file(dir.filePath(files[i]));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("model");
    }
    EXPECT_EQ(runTask(backend.granted()), true);
    // The installed model, if any, gives the answer its files give.
    SpeechModelPermissionBackend installed;
    bool present = true;
    for (const QString &f : files)
        present = present && QFileInfo(QDir(SpeechModelPermissionBackend::defaultModelFolder()).filePath(f)).size() > 0;
    EXPECT_EQ(runTask(installed.granted()), present);
}

TEST(PermissionBackends, RememberedModelAnswerFollowsTheFiles)
{
    // The remembered answer stands until the model's files change: installing them (into a
    // folder that did not exist yet), emptying one in place and removing one are each seen.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("model"));
    const QStringList files = SpeechModelPermissionBackend::defaultRequiredFiles();
    SpeechModelPermissionBackend backend(folder, files, true);
    EXPECT_EQ(runTask(backend.granted()), false);
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("en-us")));
    for (const QString &name : files) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("model");
    }
    EXPECT_TRUE(waitUntil([&] { return runTask(backend.granted()) == true; }));
    EXPECT_EQ(backend.knownAnswer(), std::optional<bool>(true));
    {
        QFile emptied(QDir(folder).filePath(files.first()));
        ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    EXPECT_TRUE(waitUntil([&] { return !backend.knownAnswer(); }));
    EXPECT_TRUE(waitUntil([&] { return runTask(backend.granted()) == false; }));
    {
        QFile refilled(QDir(folder).filePath(files.first()));
        ASSERT_TRUE(refilled.open(QIODevice::WriteOnly));
        refilled.write("model");
    }
    EXPECT_TRUE(waitUntil([&] { return runTask(backend.granted()) == true; }));
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(files.last())));
    EXPECT_TRUE(waitUntil([&] { return runTask(backend.granted()) == false; }));
}

TEST(PermissionBackends, LocationFromAnNmeaLog)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("track.nmea"));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const auto sentence = [](const QByteArray &body) {
        char sum = 0;
        for (const char c : body)
            sum = char(sum ^ c);
        return "$" + body + "*" + QByteArray::number(uchar(sum), 16).rightJustified(2, '0').toUpper() + "\r\n";
    };
    for (int i = 0; i < 20; ++i) {
        const QByteArray time = QByteArray::number(123500 + i) + ".00";
        file.write(sentence("GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
        file.write(sentence("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    }
    file.close();
    bool sourceMade = false;
    PositioningPermissionBackend backend(
        [&](QObject *parent) {
            QVariantMap parameters { { QStringLiteral("nmea.source"), QUrl::fromLocalFile(log).toString() } };
            QGeoPositionInfoSource *source
                = QGeoPositionInfoSource::createSource(QStringLiteral("nmea"), parameters, parent);
            sourceMade = source != nullptr;
            return source;
        },
        2000);
    const auto granted = runTask(backend.granted());
    if (!sourceMade)
        GTEST_SKIP() << "Qt's NMEA positioning plugin is not installed";
    EXPECT_EQ(granted, true);
    // No source at all: refused.
    PositioningPermissionBackend none([](QObject *) { return nullptr; }, 2000);
    EXPECT_EQ(runTask(none.granted()), false);
}

namespace {

// A positioning source that counts the requests and answers each at once as scripted: with a
// position, with a refusal, or (the default) never, so that the check waits on its own limit.
class ScriptedSource final : public QGeoPositionInfoSource
{
    Q_OBJECT
public:
    enum class Answer { none, position, refusal };
    explicit ScriptedSource(QObject *parent, Answer answer = Answer::none)
        : QGeoPositionInfoSource(parent)
        , answer(answer)
    {
    }
    Answer answer;
    int requests = 0;
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override { }
    void stopUpdates() override { }
    void requestUpdate(int) override
    {
        ++requests;
        QTimer::singleShot(0, this, [this] {
            if (answer == Answer::refusal)
                Q_EMIT errorOccurred(AccessError);
            else if (answer == Answer::position)
                Q_EMIT positionUpdated(QGeoPositionInfo(QGeoCoordinate(48.1, 11.5), QDateTime::currentDateTime()));
        });
    }
};

} // namespace

TEST(PermissionBackends, PositioningCheckEndsRefusedWhenCancelledOrWhenTheBackendGoes)
{
    for (const bool destroy : { false, true }) {
        SCOPED_TRACE(destroy ? "backend destroyed" : "cancelled");
        auto backend = std::make_unique<PositioningPermissionBackend>(
            [](QObject *parent) { return new ScriptedSource(parent); }, 600000);
        auto first = test::startTask(backend->granted());
        auto second = test::startTask(backend->granted()); // shares the pending answer
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(first->done);
        if (destroy)
            backend.reset();
        else
            backend->cancelPending();
        ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
        EXPECT_EQ(first->value, false);
        EXPECT_EQ(second->value, false);
    }
}

TEST(PermissionBackends, RememberedLocationAnswerLastsUntilTheSettingsChange)
{
    // Each question is a position request; a remembered answer is asked again only after the
    // change it watches for (here reported by hand: the live one watches the system bus and the
    // desktop's settings database).
    ScriptedSource *source = nullptr;
    std::function<void()> settingsChanged;
    PositioningPermissionBackend backend(
        [&](QObject *parent) { return source = new ScriptedSource(parent, ScriptedSource::Answer::position); }, 600000,
        [&](QObject *, std::function<void()> changed) { settingsChanged = std::move(changed); });
    EXPECT_EQ(runTask(backend.granted()), true);
    ASSERT_TRUE(source);
    ASSERT_TRUE(settingsChanged);
    EXPECT_EQ(runTask(backend.granted()), true);
    EXPECT_EQ(source->requests, 1);
    source->answer = ScriptedSource::Answer::refusal;
    settingsChanged();
    EXPECT_EQ(runTask(backend.granted()), false);
    EXPECT_EQ(runTask(backend.granted()), false);
    EXPECT_EQ(source->requests, 2);
    // Without a change to wait for, every question asks.
    ScriptedSource *plainSource = nullptr;
    PositioningPermissionBackend plain(
        [&](QObject *parent) { return plainSource = new ScriptedSource(parent, ScriptedSource::Answer::position); },
        600000);
    runTask(plain.granted());
    runTask(plain.granted());
    ASSERT_TRUE(plainSource);
    EXPECT_EQ(plainSource->requests, 2);
}

TEST(PermissionBackends, MediaDevicesAsQtListsThem)
{
    AudioInputDevices audioInputs;
    VideoInputDevices videoInputs;
    SharedInstance<AudioInputDevices>::Scoped audioInstalled(audioInputs);
    SharedInstance<VideoInputDevices>::Scoped videoInstalled(videoInputs);
    MediaDevicePermissionBackend microphone(MediaDevicePermissionBackend::Kind::audioInput);
    MediaDevicePermissionBackend camera(MediaDevicePermissionBackend::Kind::videoInput);
    runTask(microphone.granted());
    runTask(camera.granted());
    // The first checks start the lists (where the system may have a device); later ones follow them.
    ASSERT_TRUE(waitUntil([&] { return !audioInputs.listing() && !videoInputs.listing(); }, 60000));
    EXPECT_EQ(runTask(microphone.granted()), !QMediaDevices::audioInputs().isEmpty());
    EXPECT_EQ(runTask(camera.granted()), !QMediaDevices::videoInputs().isEmpty());
}

namespace {

// A media back end that takes long to start (seconds on a busy machine): its listing waits
// until the test lets it go, and tells on which thread it ran. It lists no device.
template<typename Snapshot> struct HeldLister
{
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> calls { 0 };
    std::atomic<bool> ranOnMainThread { false };

    Snapshot list()
    {
        ranOnMainThread = ranOnMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        ++calls;
        std::unique_lock lock(mutex);
        // Bounded so that a wrong build (listing on the main thread) fails instead of hanging.
        released.wait_for(lock, std::chrono::seconds(60), [this] { return open; });
        return {};
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }
};

template<typename Devices, typename Snapshot>
void checkAnswersWhileTheListIsHeld(MediaDevicePermissionBackend::Kind kind, const QString &node)
{
    SCOPED_TRACE(node.toStdString());
    using namespace std::chrono_literals;
    QTemporaryDir root;
    MediaDevicePermissionBackend::System system;
    system.deviceRoot = root.filePath(QStringLiteral("dev"));
    system.runtimeDir = root.filePath(QStringLiteral("run"));
    QDir().mkpath(system.deviceRoot + QStringLiteral("/snd"));
    QDir().mkpath(system.runtimeDir);
    QFile file(system.deviceRoot + node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto lister = std::make_shared<HeldLister<Snapshot>>();
    const auto letGo = qScopeGuard([lister] { lister->release(); });
    DeviceChangeNotices notices;
    notices.setLive(true);
    Devices devices([lister] { return lister->list(); }, &notices);
    typename SharedInstance<Devices>::Scoped installed(devices);
    MediaDevicePermissionBackend permission(kind, system, true);

    // Asked while the back end starts: answered at once from the device node.
    EXPECT_EQ(runTask(permission.granted()), std::optional<bool>(true));
    EXPECT_TRUE(devices.listing());
    EXPECT_EQ(permission.knownAnswer(), std::optional<bool>(true));

    // The event loop keeps turning while the devices are being listed.
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&turns] { ++turns; });
    ticker.start();
    EXPECT_TRUE(waitUntil([&] { return turns >= 5 && lister->calls == 1; }, 30000));
    EXPECT_EQ(permission.knownAnswer(), std::optional<bool>(true));

    // The list comes back empty: the kept answer goes and the next check says no.
    lister->release();
    ASSERT_TRUE(waitUntil([&] { return !permission.knownAnswer(); }, 30000));
    EXPECT_EQ(runTask(permission.granted()), std::optional<bool>(false));
    EXPECT_FALSE(lister->ranOnMainThread);
    EXPECT_EQ(lister->calls, 1);
}

} // namespace

TEST(PermissionBackends, MediaDeviceCheckDoesNotWaitForASlowListAndHearsItsArrival)
{
    using Kind = MediaDevicePermissionBackend::Kind;
    checkAnswersWhileTheListIsHeld<VideoInputDevices, VideoInputSnapshot>(Kind::videoInput, QStringLiteral("/video0"));
    checkAnswersWhileTheListIsHeld<AudioInputDevices, AudioInputSnapshot>(
        Kind::audioInput, QStringLiteral("/snd/pcmC0D0c"));
}

TEST(PermissionBackends, MediaDevicesAskQtOnlyWhenTheSystemMayHaveOne)
{
    // Fake device and runtime folders stand in for /dev and the user's runtime folder, which a
    // test cannot change; Qt's answer is recorded instead of asked.
    QTemporaryDir root;
    using Kind = MediaDevicePermissionBackend::Kind;
    QList<Kind> asked;
    MediaDevicePermissionBackend::System system;
    system.deviceRoot = root.filePath(QStringLiteral("dev"));
    system.runtimeDir = root.filePath(QStringLiteral("run"));
    system.qtListsDevice = [&](Kind kind) {
        asked << kind;
        return true;
    };
    QDir().mkpath(system.deviceRoot + QStringLiteral("/snd"));
    QDir().mkpath(system.runtimeDir + QStringLiteral("/pulse"));
    const auto touch = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    MediaDevicePermissionBackend microphone(Kind::audioInput, system);
    MediaDevicePermissionBackend camera(Kind::videoInput, system);
    EXPECT_EQ(runTask(microphone.granted()), false);
    EXPECT_EQ(runTask(camera.granted()), false);
    EXPECT_TRUE(asked.isEmpty());

    ASSERT_TRUE(touch(system.deviceRoot + QStringLiteral("/snd/pcmC0D0p"))); // playback only
    EXPECT_EQ(runTask(microphone.granted()), false);
    ASSERT_TRUE(touch(system.runtimeDir + QStringLiteral("/pulse/native")));
    EXPECT_EQ(runTask(microphone.granted()), true);
    EXPECT_EQ(asked, QList<Kind> { Kind::audioInput });
    QFile::remove(system.runtimeDir + QStringLiteral("/pulse/native"));
    ASSERT_TRUE(touch(system.deviceRoot + QStringLiteral("/snd/pcmC1D0c")));
    EXPECT_TRUE(MediaDevicePermissionBackend::systemMayHaveDevice(Kind::audioInput, system.deviceRoot, QString()));
    ASSERT_TRUE(touch(system.deviceRoot + QStringLiteral("/video0")));
    EXPECT_EQ(runTask(camera.granted()), true);
    EXPECT_EQ(asked.last(), Kind::videoInput);
}

TEST(PermissionBackends, RememberedDeviceAnswerFollowsHotPlugAndQtsList)
{
    // Qt's list is recorded, and its change signal stood in for (a test cannot plug a device
    // into Qt Multimedia); the device folders are real, so the hot-plug is seen through them.
    QTemporaryDir root;
    using Kind = MediaDevicePermissionBackend::Kind;
    int asked = 0;
    bool qtLists = true;
    std::function<void()> qtListChanged;
    MediaDevicePermissionBackend::System system;
    system.deviceRoot = root.filePath(QStringLiteral("dev"));
    system.runtimeDir = root.filePath(QStringLiteral("run"));
    system.qtListsDevice = [&](Kind) {
        ++asked;
        return qtLists;
    };
    system.watchQtList = [&](Kind, std::function<void()> changed) { qtListChanged = std::move(changed); };
    QDir().mkpath(system.deviceRoot);
    QDir().mkpath(system.runtimeDir);
    MediaDevicePermissionBackend microphone(Kind::audioInput, system, true);
    MediaDevicePermissionBackend camera(Kind::videoInput, system, true);
    EXPECT_EQ(runTask(microphone.granted()), false);
    EXPECT_EQ(runTask(camera.granted()), false);

    // A capture device is plugged in: its sound folder and node appear.
    QDir().mkpath(system.deviceRoot + QStringLiteral("/snd"));
    QFile capture(system.deviceRoot + QStringLiteral("/snd/pcmC1D0c"));
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    capture.close();
    EXPECT_TRUE(waitUntil([&] { return runTask(microphone.granted()) == true; }));
    // Kept while nothing changes: Qt is not asked again.
    const int askedOnce = asked;
    EXPECT_EQ(runTask(microphone.granted()), true);
    EXPECT_EQ(asked, askedOnce);
    EXPECT_EQ(microphone.knownAnswer(), std::optional<bool>(true));
    ASSERT_TRUE(qtListChanged);
    qtLists = false;
    qtListChanged();
    EXPECT_FALSE(microphone.knownAnswer());
    EXPECT_EQ(runTask(microphone.granted()), false);

    qtLists = true;
    QFile video(system.deviceRoot + QStringLiteral("/video0"));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.close();
    EXPECT_TRUE(waitUntil([&] { return runTask(camera.granted()) == true; }));
    ASSERT_TRUE(QFile::remove(system.deviceRoot + QStringLiteral("/video0")));
    EXPECT_TRUE(waitUntil([&] { return runTask(camera.granted()) == false; }));

    // A sound server starting later: its socket appears in the runtime folder.
    ASSERT_TRUE(QFile::remove(system.deviceRoot + QStringLiteral("/snd/pcmC1D0c")));
    EXPECT_TRUE(waitUntil([&] { return runTask(microphone.granted()) == false; }));
    QFile socket(system.runtimeDir + QStringLiteral("/pipewire-0"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    EXPECT_TRUE(waitUntil([&] { return runTask(microphone.granted()) == true; }));
}

TEST(X11PermissionBackend, DisplayAndXTestOfTheRunningServer)
{
    // No such display: refused, whatever runs.
    EXPECT_EQ(runTask(X11PermissionBackend(X11PermissionBackend::Check::displayOpen, QStringLiteral(":987")).granted()),
        false);
    EXPECT_EQ(
        runTask(X11PermissionBackend(X11PermissionBackend::Check::xtestPresent, QStringLiteral(":987")).granted()),
        false);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        EXPECT_EQ(runTask(X11PermissionBackend(X11PermissionBackend::Check::displayOpen).granted()), false);
        VANTREL_MISSING_TOOL() << "no X display (the suite runs this under xvfb-run)";
    }
    // Xvfb offers XTEST by default.
    EXPECT_EQ(runTask(X11PermissionBackend(X11PermissionBackend::Check::displayOpen).granted()), true);
    EXPECT_EQ(runTask(X11PermissionBackend(X11PermissionBackend::Check::xtestPresent).granted()), true);
}

// The connection kept between checks follows the server: once it is gone, the display is
// refused, and a new server on the same display is found again.
TEST(X11PermissionBackend, AServerThatWentAwayIsRefused)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        VANTREL_MISSING_TOOL() << "needs Xvfb";
    const auto startServer = [&](QProcess &server, const QString &display) {
        QStringList arguments { QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-displayfd"),
            QStringLiteral("1") };
        if (!display.isEmpty())
            arguments.prepend(display);
        server.start(xvfb, arguments);
        QByteArray number;
        waitUntil(
            [&] {
                number += server.readAllStandardOutput();
                return number.contains('\n') || server.state() == QProcess::NotRunning;
            },
            30000);
        return QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    };
    const auto stop = [](QProcess &server) {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
        server.waitForFinished(10000);
    };
    QProcess first;
    const QString display = startServer(first, {});
    ASSERT_NE(display, QStringLiteral(":"));
    X11PermissionBackend screen(X11PermissionBackend::Check::displayOpen, display);
    EXPECT_EQ(runTask(screen.granted()), true);
    EXPECT_EQ(X11PermissionBackend::probeKept(X11PermissionBackend::Check::xtestPresent, display), true);

    stop(first);
    EXPECT_EQ(runTask(screen.granted()), false);

    QProcess second;
    if (startServer(second, display) != display)
        GTEST_SKIP() << "another server took the display meanwhile";
    EXPECT_EQ(runTask(screen.granted()), true);
    stop(second);
}

#include "PermissionBackendsTests.moc"
