// The audio input list: listed on the media device thread, read at once on the main thread.
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/AudioInputDevices.h"
#include "Vantrel/StatusItem/AudioInputDeviceList.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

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

TEST(AudioInputDevices, ASlowListingDoesNotHoldTheApp)
{
    using namespace AudioInputDevicesTests;
    auto lister = std::make_shared<SlowLister>();
    const auto letGo = qScopeGuard([lister] { lister->release(); });
    AudioInputDevices devices([lister] { return lister->list(); }, 1h);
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

// Looked at again on each poll: a list that differs is told, one that does not is not.
TEST(AudioInputDevices, AChangeIsToldOnceAndTheSameListNever)
{
    using namespace AudioInputDevicesTests;
    // Shared with the device thread, where a listing may still run after the test.
    struct Listed
    {
        std::mutex mutex;
        AudioInputSnapshot current = twoInputs();
        std::atomic<int> calls { 0 };
    };
    auto listed = std::make_shared<Listed>();
    AudioInputDevices devices(
        [listed] {
            ++listed->calls;
            std::lock_guard lock(listed->mutex);
            return listed->current;
        },
        5ms);
    int changes = 0;
    QObject::connect(&devices, &AudioInputDevices::changed, &devices, [&] { ++changes; });
    EXPECT_FALSE(devices.snapshot());
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }, 30000));
    ASSERT_TRUE(devices.snapshot());
    EXPECT_EQ(*devices.snapshot(), twoInputs());

    const int seen = listed->calls;
    ASSERT_TRUE(test::waitUntil([&] { return listed->calls >= seen + 3; }, 30000));
    EXPECT_EQ(changes, 1);

    {
        std::lock_guard lock(listed->mutex);
        listed->current.inputs.removeLast();
        listed->current.defaultInput.reset();
    }
    ASSERT_TRUE(test::waitUntil([&] { return changes == 2; }, 30000));
    EXPECT_FALSE(devices.snapshot()->defaultInput);
    EXPECT_EQ(devices.snapshot()->inputs.size(), 2);
}
