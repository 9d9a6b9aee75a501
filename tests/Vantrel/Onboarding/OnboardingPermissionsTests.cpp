// The permissions page and its actions: rows in the fixed order over the monitor's map, one
// request at a time followed by a forced re-read, the spinner beside "Refresh", and (under a
// virtual X server) the page over the real permission backends.
#include "Vantrel/Onboarding/OnboardingPermissions.h"
#include "Vantrel/Onboarding/Widgets/OnboardingPermissionsPage.h"
#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Permissions/PermissionMonitor.h"
#include "Vantrel/Permissions/Widgets/PermissionRow.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include "MissingTool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

using namespace vantrel;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

// The monitor reads a map the test sets; the permission requests wait on a gate the test opens.
// (The desktop's own answers are the subject of the X server test below and of the backends'
// tests, not of these.)
struct PermissionsRig
{
    qint64 now = 1000;
    int reads = 0;
    PermissionStatusMap next;
    QList<QList<Capability>> ensured;
    std::shared_ptr<AsyncPromise<bool>> gate;
    std::unique_ptr<PermissionMonitor> monitor;
    std::unique_ptr<OnboardingPermissions> permissions;

    PermissionsRig()
    {
        PermissionMonitor::Options options;
        options.read = [this](QList<Capability>) -> QCoro::Task<PermissionStatusMap> {
            ++reads;
            PermissionStatusMap answer = next;
            co_return answer;
        };
        options.now = [this] { return now; };
        options.poll = false;
        monitor = std::make_unique<PermissionMonitor>(options);
        OnboardingPermissions::Dependencies deps;
        deps.monitor = monitor.get();
        deps.ensure = [this](QList<Capability> capabilities, bool interactive) -> QCoro::Task<PermissionStatusMap> {
            EXPECT_TRUE(interactive);
            ensured.append(capabilities);
            if (auto wait = gate)
                co_await wait->wait();
            co_return PermissionStatusMap {};
        };
        permissions = std::make_unique<OnboardingPermissions>(deps);
    }
};

QList<Capability> rowOrder(const OnboardingPermissionsPage &page)
{
    QList<Capability> order;
    for (const PermissionRow *row : page.rows())
        order.append(row->capability());
    return order;
}

} // namespace

TEST(OnboardingPermissions, RequestsOneAtATimeAndReReadsAtOnce)
{
    PermissionsRig rig;
    rig.gate = AsyncPromise<bool>::create();
    // A check that just finished: only a forced one runs again now.
    ASSERT_TRUE(runVoidTask(rig.monitor->checkStatus(true)));
    EXPECT_EQ(rig.reads, 1);
    rig.next = { { Capability::camera, true } };

    auto first = rig.permissions->request(Capability::camera);
    EXPECT_TRUE(rig.permissions->isRequesting());
    // A second request while the first runs is ignored.
    ASSERT_TRUE(runVoidTask(rig.permissions->request(Capability::microphone)));
    EXPECT_EQ(rig.ensured, (QList<QList<Capability>> { { Capability::camera } }));
    rig.gate->resolve(true);
    ASSERT_TRUE(runVoidTask(std::move(first)));
    EXPECT_FALSE(rig.permissions->isRequesting());
    EXPECT_EQ(rig.reads, 2);
    EXPECT_TRUE(rig.permissions->isGranted(Capability::camera));
    EXPECT_FALSE(rig.permissions->isGranted(Capability::microphone));
}

TEST(OnboardingPermissions, PageShowsEveryPermissionInOrder)
{
    PermissionsRig rig;
    OnboardingPermissionsPage page(*rig.permissions);
    const QList<Capability> expected(CapabilityList::allCases.begin(), CapabilityList::allCases.end());
    EXPECT_EQ(rowOrder(page), expected);
    // Before the first check every row offers "Grant".
    for (const PermissionRow *row : page.rows())
        EXPECT_EQ(row->state(), PermissionRow::State::grantable);

    rig.next = { { Capability::notifications, true }, { Capability::camera, false } };
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.rows().at(1)->state() == PermissionRow::State::granted; }));
    EXPECT_EQ(rowOrder(page), expected);
    for (const PermissionRow *row : page.rows()) {
        if (row->capability() != Capability::notifications) {
            EXPECT_EQ(row->state(), PermissionRow::State::grantable);
        }
    }
    EXPECT_EQ(page.refreshButton()->toolTip(), QStringLiteral("Refresh status"));
}

TEST(OnboardingPermissions, GrantShowsTheSpinnerBesideRefreshAndNeverInTheRow)
{
    PermissionsRig rig;
    rig.gate = AsyncPromise<bool>::create();
    OnboardingPermissionsPage page(*rig.permissions);
    page.show();
    EXPECT_FALSE(page.requestSpinner()->isVisible());
    PermissionRow *camera = page.rows().at(6);
    ASSERT_EQ(camera->capability(), Capability::camera);
    QTest::mouseClick(camera->grantButton(), Qt::LeftButton);
    EXPECT_TRUE(page.requestSpinner()->isVisible());
    for (const PermissionRow *row : page.rows())
        EXPECT_FALSE(row->isPending());
    // Another row's "Grant" meanwhile does nothing.
    QTest::mouseClick(page.rows().at(4)->grantButton(), Qt::LeftButton);
    EXPECT_EQ(rig.ensured.size(), 1);

    rig.next = { { Capability::camera, true } };
    rig.gate->resolve(true);
    ASSERT_TRUE(waitUntil([&] { return !page.requestSpinner()->isVisible(); }));
    EXPECT_EQ(camera->state(), PermissionRow::State::granted);
}

TEST(OnboardingPermissions, WithoutAMonitorEveryRowReadsNotGranted)
{
    OnboardingPermissions permissions({});
    OnboardingPermissionsPage page(permissions);
    EXPECT_EQ(page.rows().size(), 8);
    EXPECT_TRUE(runVoidTask(permissions.request(Capability::camera)));
    EXPECT_TRUE(runVoidTask(permissions.refresh()));
    EXPECT_FALSE(permissions.isRequesting());
    EXPECT_TRUE(permissions.status().empty());
}

// Run under a virtual X server (see tests/Vantrel/CMakeLists.txt): the page over the real
// backends, as the app builds it. The X display stands for screen recording, so that row
// reads granted; asking for it again opens no settings page.
TEST(OnboardingPermissionsUnderX, RealBackendsFillThePage)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        VANTREL_MISSING_TOOL() << "no X display (the suite runs this under xvfb-run)";
    QList<Capability> opened;
    PermissionManager manager(
        { PermissionBackends::live(), std::make_shared<UserDefaults>(), [&](Capability c) { opened.append(c); } });
    PermissionMonitor::Options options;
    options.read = [&manager](QList<Capability> capabilities) { return manager.status(std::move(capabilities)); };
    options.now = [] { return qint64(0); };
    options.poll = false;
    PermissionMonitor monitor(options);
    OnboardingPermissions permissions({ &monitor, [&manager](QList<Capability> capabilities, bool interactive) {
                                           return manager.ensure(std::move(capabilities), interactive);
                                       } });
    OnboardingPermissionsPage page(permissions);
    ASSERT_TRUE(runVoidTask(permissions.request(Capability::screenRecording), 20000));
    EXPECT_TRUE(permissions.isGranted(Capability::screenRecording));
    EXPECT_EQ(page.rows().at(3)->state(), PermissionRow::State::granted);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(monitor.status().size(), 8u);
}
