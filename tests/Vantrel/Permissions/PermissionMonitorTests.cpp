#include "Vantrel/Permissions/PermissionMonitor.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vantrel;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

// A status source the test drives, and a clock it sets.
struct MonitorFixture
{
    qint64 now = 1000;
    int reads = 0;
    qsizetype asked = 0;
    PermissionStatusMap next { { Capability::camera, true } };
    std::shared_ptr<AsyncPromise<bool>> hold;

    PermissionMonitor::Options options(bool poll, int tickMs = 1000)
    {
        PermissionMonitor::Options o;
        o.read = [this](QList<Capability> capabilities) -> QCoro::Task<PermissionStatusMap> {
            ++reads;
            asked = capabilities.size();
            if (auto gate = hold)
                co_await gate->wait();
            PermissionStatusMap answer = next; // a copy (docs/coroutines.md, rule 1)
            co_return answer;
        };
        o.now = [this] { return now; };
        o.tickIntervalMs = tickMs;
        o.poll = poll;
        return o;
    }
};

} // namespace

TEST(PermissionMonitor, EmptyUntilTheFirstCheck)
{
    MonitorFixture f;
    PermissionMonitor monitor(f.options(false));
    EXPECT_TRUE(monitor.status().empty());
    EXPECT_FALSE(isGranted(monitor.status(), Capability::camera));
}

TEST(PermissionMonitor, RegistrationsCountAndTheFirstChecksAtOnce)
{
    MonitorFixture f;
    PermissionMonitor monitor(f.options(true));
    monitor.registerObserver();
    EXPECT_TRUE(waitUntil([&] { return f.reads == 1; }));
    EXPECT_TRUE(isGranted(monitor.status(), Capability::camera));
    EXPECT_EQ(f.asked, 8);
    EXPECT_TRUE(monitor.isPolling());
    monitor.registerObserver();
    EXPECT_EQ(f.reads, 1);
    monitor.unregisterObserver();
    EXPECT_TRUE(monitor.isPolling());
    monitor.unregisterObserver();
    EXPECT_FALSE(monitor.isPolling());
    monitor.unregisterObserver(); // unbalanced: ignored
    EXPECT_EQ(monitor.registrations(), 0);
    // Starting afresh checks at once again, however recent the last check was.
    monitor.registerObserver();
    EXPECT_TRUE(waitUntil([&] { return f.reads == 2; }));
}

TEST(PermissionMonitor, WithoutPollingOnlyTheFirstAndForcedChecksRun)
{
    MonitorFixture f;
    PermissionMonitor monitor(f.options(false));
    monitor.registerObserver();
    EXPECT_TRUE(waitUntil([&] { return f.reads == 1; }));
    EXPECT_FALSE(monitor.isPolling());
}

TEST(PermissionMonitor, UnforcedChecksWaitHalfASecondByTheClock)
{
    MonitorFixture f;
    PermissionMonitor monitor(f.options(false));
    ASSERT_TRUE(runVoidTask(monitor.checkStatus(true)));
    EXPECT_EQ(f.reads, 1);
    struct Step
    {
        qint64 advance;
        bool force;
        int readsAfter;
    };
    const Step steps[] = {
        { 100, false, 1 }, // too soon
        { 0, true, 2 }, // forced
        { 499, false, 2 }, // still too soon
        { 1, false, 3 }, // 500 ms after the last check
        { -5000, false, 3 }, // the clock went back: too soon as well
    };
    for (const Step &step : steps) {
        f.now += step.advance;
        ASSERT_TRUE(runVoidTask(monitor.checkStatus(step.force)));
        EXPECT_EQ(f.reads, step.readsAfter) << step.advance;
    }
}

TEST(PermissionMonitor, OverlappingChecksAreDroppedAndSameResultsNotifyNobody)
{
    MonitorFixture f;
    PermissionMonitor monitor(f.options(false));
    QSignalSpy changes(&monitor, &PermissionMonitor::statusChanged);
    f.hold = AsyncPromise<bool>::create();
    test::startTask(monitor.checkStatus(true));
    EXPECT_TRUE(monitor.isChecking());
    ASSERT_TRUE(runVoidTask(monitor.checkStatus(true))); // dropped, returns at once
    EXPECT_EQ(f.reads, 1);
    f.hold->resolve(true);
    EXPECT_TRUE(waitUntil([&] { return !monitor.isChecking(); }));
    EXPECT_EQ(changes.count(), 1);
    f.hold.reset();
    ASSERT_TRUE(runVoidTask(monitor.checkStatus(true)));
    EXPECT_EQ(changes.count(), 1); // same map
    f.next[Capability::camera] = false;
    ASSERT_TRUE(runVoidTask(monitor.checkStatus(true)));
    EXPECT_EQ(changes.count(), 2);
}

TEST(PermissionMonitor, TicksPickUpChanges)
{
    MonitorFixture f;
    PermissionMonitor monitor(f.options(true, 5));
    QSignalSpy changes(&monitor, &PermissionMonitor::statusChanged);
    monitor.registerObserver();
    EXPECT_TRUE(waitUntil([&] { return changes.count() == 1; }));
    f.now += 600;
    f.next[Capability::location] = true;
    EXPECT_TRUE(waitUntil([&] { return isGranted(monitor.status(), Capability::location); }));
    EXPECT_EQ(changes.count(), 2);
    monitor.unregisterObserver();
}
