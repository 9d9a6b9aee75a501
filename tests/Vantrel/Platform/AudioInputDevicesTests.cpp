// The audio input list: listed on the media device thread, read at once on the main thread, and
// read again when the system tells of a change, only then.
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/AudioInputDevices.h"
#include "Vantrel/Platform/MediaDeviceThread.h"
#include "Vantrel/StatusItem/AudioInputDeviceList.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Support/EventLoopWaits.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vantrel;
using namespace std::chrono_literals;

namespace AudioInputDevicesTests {

AudioInputSnapshot twoInputs()
{
    AudioInputSnapshot snapshot;
    snapshot.defaultInput = AudioInputDeviceInfo { QStringLiteral("usb"), QStringLiteral("usb Mic"), 1 };
    snapshot.inputs = { { QStringLiteral("usb"), QStringLiteral("usb Mic"), 1 },
        { QStringLiteral("monitor"), QStringLiteral("Built-in"), 0 },
        { QStringLiteral("analog"), QStringLiteral("Analog"), 2 } };
    return snapshot;
}

// A media back end that takes long to start (seconds on a busy machine): its listing waits
// until the test lets it go, and tells on which thread it ran.
struct SlowLister
{
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> calls { 0 };
    std::atomic<bool> ranOnMainThread { false };
    AudioInputSnapshot listed = twoInputs();

    AudioInputSnapshot list()
    {
        ranOnMainThread = ranOnMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        ++calls;
        std::unique_lock lock(mutex);
        // Bounded so that a wrong build (listing on the main thread) fails instead of hanging.
        released.wait_for(lock, std::chrono::seconds(60), [this] { return open; });
        return listed;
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

} // namespace AudioInputDevicesTests

namespace AudioInputDevicesTests {

// Says on which thread it went.
class Probe final : public QObject
{
public:
    Probe(QObject *parent, std::atomic<QThread *> &wentOn)
        : QObject(parent)
        , m_wentOn(wentOn)
    {
    }
    ~Probe() override { m_wentOn = QThread::currentThread(); }

private:
    std::atomic<QThread *> &m_wentOn;
};

} // namespace AudioInputDevicesTests

// At the app's end the media device thread ends after the work under way: what the work made
// there goes on that thread, and nothing posted after runs, on either side. In a process of its
// own (the thread is the process's).
TEST(MediaDeviceThreadDeathTest, StopEndsTheThreadAfterItsWorkAndDropsWhatComesLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            using AudioInputDevicesTests::Probe;
            std::atomic<QThread *> deviceThread { nullptr };
            std::atomic<QThread *> probeWentOn { nullptr };
            std::atomic<bool> finished { false };
            std::atomic<bool> later { false };
            std::mutex mutex;
            std::condition_variable started;
            bool working = false;
            std::condition_variable release;
            bool released = false;
            MediaDeviceThread::post([&] {
                deviceThread = QThread::currentThread();
                new Probe(MediaDeviceThread::owner(), probeWentOn);
                std::unique_lock lock(mutex);
                working = true;
                started.notify_all();
                release.wait(lock, [&] { return released; });
                finished = true;
            });
            {
                std::unique_lock lock(mutex);
                started.wait(lock, [&] { return working; });
            }
            // Posted while the work runs, and after the stop: neither runs.
            MediaDeviceThread::post([&] { later = true; });
            std::thread releaser([&] {
                const std::lock_guard lock(mutex);
                released = true;
                release.notify_all();
            });
            const bool ended = MediaDeviceThread::stop(std::chrono::seconds(60));
            releaser.join();
            MediaDeviceThread::post([&] { later = true; });
            bool toMain = false;
            MediaDeviceThread::toMainThread([&] { toMain = true; });
            QCoreApplication::processEvents();
            const bool whole = ended && finished && !later && !toMain && !MediaDeviceThread::running()
                && probeWentOn.load() != nullptr && probeWentOn.load() == deviceThread.load()
                && MediaDeviceThread::owner() == nullptr;
            std::_Exit(whole ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(AudioInputDevices, ASlowListingDoesNotHoldTheApp)
{
    using namespace AudioInputDevicesTests;
    auto lister = std::make_shared<SlowLister>();
    const auto letGo = qScopeGuard([lister] { lister->release(); });
    DeviceChangeNotices notices;
    notices.setLive(true);
    AudioInputDevices devices([lister] { return lister->list(); }, &notices);
    SharedInstance<AudioInputDevices>::Scoped installed(devices);
    AudioInputDeviceList menuList;
    int menuChanges = 0;
    QObject::connect(&menuList, &AudioInputDeviceList::devicesChanged, &menuList, [&] { ++menuChanges; });

    // Asked while the back end starts: answered at once, with no input yet.
    EXPECT_TRUE(menuList.connectedMicrophones().isEmpty());
    EXPECT_TRUE(menuList.aliveInputDeviceUIDs().isEmpty());
    EXPECT_TRUE(devices.listing());

    // The event loop keeps turning while the inputs are being listed.
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&turns] { ++turns; });
    ticker.start();
    EXPECT_TRUE(test::waitUntil([&] { return turns >= 5 && lister->calls == 1; }, 30000));
    EXPECT_EQ(menuChanges, 0);
    lister->release();
    ASSERT_TRUE(test::waitUntil([&] { return menuChanges == 1; }, 30000));
    EXPECT_FALSE(lister->ranOnMainThread);
    EXPECT_FALSE(devices.listing());

    const QList<AudioInputDevice> mics = menuList.connectedMicrophones();
    ASSERT_EQ(mics.size(), 3);
    EXPECT_EQ(mics.at(0).name, QStringLiteral("Analog"));
    EXPECT_EQ(mics.at(2).uid, QStringLiteral("usb"));
    // The speech checks read the list that came back.
    EXPECT_EQ(AudioInputDeviceObserver::defaultInputDeviceUID(), QStringLiteral("usb"));
    // An input without channels (a monitor) is not one to capture from.
    EXPECT_EQ(AudioInputDeviceObserver::aliveInputDeviceUIDs(),
        (QSet<QString> { QStringLiteral("usb"), QStringLiteral("analog") }));
    EXPECT_EQ(AudioInputDeviceObserver::defaultInputDeviceSummary(), QStringLiteral("defaultInput=usb Mic (usb)"));
    EXPECT_EQ(lister->calls, 1);
}

// Read again on each notice of a change, and only then: a list that differs is told, one that
// does not is not, a change told while a listing runs is not lost, and questions alone read
// nothing (where notices come).
TEST(AudioInputDevices, ReadAgainOnlyWhenTheSystemTellsOfAChange)
{
    using namespace AudioInputDevicesTests;
    // Shared with the device thread, where a listing may still run after the test.
    struct Listed
    {
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
        AudioInputSnapshot current = twoInputs();
        std::atomic<int> calls { 0 };
    };
    auto listed = std::make_shared<Listed>();
    const auto letGo = qScopeGuard([listed] {
        std::lock_guard lock(listed->mutex);
        listed->held = false;
        listed->released.notify_all();
    });
    DeviceChangeNotices notices;
    notices.setLive(true);
    AudioInputDevices devices(
        [listed] {
            ++listed->calls;
            std::unique_lock lock(listed->mutex);
            // What the system had when the listing read it, however long it then takes.
            AudioInputSnapshot read = listed->current;
            listed->released.wait_for(lock, std::chrono::seconds(60), [&] { return !listed->held; });
            return read;
        },
        &notices);
    int changes = 0;
    QObject::connect(&devices, &AudioInputDevices::changed, &devices, [&] { ++changes; });
    // Nothing is listed before the first question.
    notices.notify();
    EXPECT_TRUE(test::settleEventLoop());
    EXPECT_EQ(listed->calls, 0);
    EXPECT_FALSE(devices.snapshot());
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }, 30000));
    ASSERT_TRUE(devices.snapshot());
    EXPECT_EQ(*devices.snapshot(), twoInputs());

    // At rest, asked again and again: the list is not read again.
    for (int question = 0; question < 5; ++question)
        devices.snapshot();
    EXPECT_TRUE(test::settleEventLoop());
    EXPECT_EQ(listed->calls, 1);
    EXPECT_EQ(devices.listings(), 1);

    // A notice with nothing changed: read again, not told.
    notices.notify();
    ASSERT_TRUE(test::waitUntil([&] { return listed->calls == 2 && !devices.listing(); }, 30000));
    EXPECT_EQ(changes, 1);

    // A change: told once.
    {
        std::lock_guard lock(listed->mutex);
        listed->current.inputs.removeLast();
        listed->current.defaultInput.reset();
    }
    notices.notify();
    ASSERT_TRUE(test::waitUntil([&] { return changes == 2; }, 30000));
    EXPECT_FALSE(devices.snapshot()->defaultInput);
    EXPECT_EQ(devices.snapshot()->inputs.size(), 2);

    // A change told while a listing runs (which may have read before it): read once more.
    {
        std::lock_guard lock(listed->mutex);
        listed->held = true;
    }
    notices.notify();
    ASSERT_TRUE(test::waitUntil([&] { return listed->calls == 4; }, 30000));
    {
        std::lock_guard lock(listed->mutex);
        listed->current = twoInputs();
    }
    notices.notify();
    notices.notify();
    {
        std::lock_guard lock(listed->mutex);
        listed->held = false;
        listed->released.notify_all();
    }
    ASSERT_TRUE(test::waitUntil([&] { return changes == 3 && !devices.listing(); }, 30000));
    EXPECT_EQ(*devices.snapshot(), twoInputs());
    EXPECT_TRUE(test::settleEventLoop());
    EXPECT_EQ(listed->calls, 5);

    // Where no notice can come (no sound server to listen to), a question reads it again.
    notices.setLive(false);
    devices.snapshot();
    ASSERT_TRUE(test::waitUntil([&] { return listed->calls == 6 && !devices.listing(); }, 30000));
}
