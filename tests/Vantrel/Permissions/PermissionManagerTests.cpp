#include "Vantrel/Permissions/AppleScriptPermission.h"
#include "Vantrel/Permissions/LocationPermissionRequester.h"
#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Platform/FakePermissionBackend.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::waitUntil;

namespace {

// Fake backends: the real facilities are the subject of their own tests; here the manager's
// rules are.
struct ManagerFixture
{
    std::map<Capability, std::shared_ptr<FakePermissionBackend>> fakes;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    QList<Capability> opened;
    std::unique_ptr<PermissionManager> manager;

    ManagerFixture()
    {
        PermissionManager::Dependencies deps;
        for (const Capability capability : CapabilityList::allCases) {
            auto fake = std::make_shared<FakePermissionBackend>();
            fakes[capability] = fake;
            deps.backends.byCapability[capability] = fake;
        }
        deps.defaults = defaults;
        deps.openSettings = [this](Capability capability) { opened.append(capability); };
        manager = std::make_unique<PermissionManager>(std::move(deps));
    }
    int totalCalls() const
    {
        int n = 0;
        for (const auto &[c, fake] : fakes)
            n += fake->calls;
        return n;
    }
};

QList<Capability> all()
{
    return QList<Capability>(CapabilityList::allCases.begin(), CapabilityList::allCases.end());
}

} // namespace

TEST(PermissionManager, EmptyListsTouchNothing)
{
    ManagerFixture f;
    EXPECT_EQ(runTask(f.manager->status({})), PermissionStatusMap {});
    EXPECT_EQ(runTask(f.manager->ensure({}, true)), PermissionStatusMap {});
    EXPECT_EQ(f.totalCalls(), 0);
    EXPECT_TRUE(f.opened.isEmpty());
}

TEST(PermissionManager, StatusReadsEveryBackendButRemembersAutomation)
{
    ManagerFixture f;
    f.fakes[Capability::camera]->answer = true;
    f.fakes[Capability::appleScript]->answer = true; // the test would pass, but status never runs it
    const auto status = runTask(f.manager->status(all()));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size(), 8u);
    EXPECT_TRUE(isGranted(*status, Capability::camera));
    EXPECT_FALSE(isGranted(*status, Capability::appleScript));
    EXPECT_EQ(f.fakes[Capability::appleScript]->calls, 0);
    EXPECT_FALSE(runTask(f.manager->ensure({ Capability::appleScript }, false))->at(Capability::appleScript));
    EXPECT_EQ(f.fakes[Capability::appleScript]->calls, 0);
    EXPECT_TRUE(f.opened.isEmpty());
}

TEST(PermissionManager, KnownStatusAnswersFromKeptAnswersOnlyWhenEveryBackendKeepsOne)
{
    ManagerFixture f;
    for (const auto &[capability, fake] : f.fakes)
        fake->remembers = true;
    f.fakes[Capability::camera]->answer = true;
    f.defaults->setBool(AppleScriptPermission::grantedKey, true);
    const auto known = f.manager->knownStatus(all());
    ASSERT_TRUE(known);
    EXPECT_EQ(*known, *runTask(f.manager->status(all())));
    EXPECT_TRUE(isGranted(*known, Capability::camera));
    EXPECT_TRUE(isGranted(*known, Capability::appleScript));
    EXPECT_FALSE(isGranted(*known, Capability::microphone));
    const int asked = f.totalCalls();
    f.manager->knownStatus(all());
    EXPECT_EQ(f.totalCalls(), asked);
    // One backend that would have to ask: nothing is known.
    f.fakes[Capability::location]->remembers = false;
    EXPECT_FALSE(f.manager->knownStatus(all()));
    EXPECT_TRUE(f.manager->knownStatus({ Capability::camera, Capability::appleScript }));
}

TEST(PermissionManager, GoingEndsTheChecksUnderWayWithWhatTheyHave)
{
    ManagerFixture f;
    f.fakes[Capability::notifications]->answer = true;
    f.fakes[Capability::camera]->answer = true;
    f.fakes[Capability::camera]->hold = AsyncPromise<bool>::create();
    QList<Capability> asked;
    asked << Capability::notifications << Capability::camera << Capability::location;
    auto run = test::startTask(f.manager->status(asked));
    ASSERT_TRUE(waitUntil([&] { return f.fakes[Capability::camera]->calls == 1; }));
    EXPECT_FALSE(run->done);

    // The camera's check is released as refused; the answer so far stands and nothing more is asked.
    f.manager.reset();
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_FALSE(run->error);
    EXPECT_EQ(run->value, (PermissionStatusMap { { Capability::notifications, true } }));
    EXPECT_EQ(f.fakes[Capability::location]->calls, 0);
}

TEST(PermissionManager, InteractiveAutomationTestsTwiceThenOpensItsPageOnce)
{
    struct Row
    {
        bool passes;
        int expectedRuns;
        int expectedOpens;
    };
    for (const Row row : { Row { true, 1, 0 }, Row { false, 2, 1 } }) {
        ManagerFixture f;
        f.fakes[Capability::appleScript]->answer = row.passes;
        const auto result = runTask(f.manager->ensure({ Capability::appleScript }, true));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->at(Capability::appleScript), row.passes);
        EXPECT_EQ(f.fakes[Capability::appleScript]->calls, row.expectedRuns);
        EXPECT_EQ(f.opened.size(), row.expectedOpens);
        // The outcome is remembered and reported by later status reads.
        EXPECT_EQ(f.defaults->storedBool(AppleScriptPermission::grantedKey), row.passes);
        EXPECT_EQ(runTask(f.manager->status({ Capability::appleScript }))->at(Capability::appleScript), row.passes);
    }
}

TEST(PermissionManager, InteractiveEnsureOpensPagesOnlyWhereTheDesktopHasOne)
{
    ManagerFixture f;
    const auto result = runTask(f.manager->ensure(all(), true));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 8u);
    EXPECT_EQ(f.opened,
        (QList<Capability> { Capability::appleScript, Capability::notifications, Capability::microphone,
            Capability::camera, Capability::location }));
    // Not interactive: the same answers, nothing opened.
    f.opened.clear();
    EXPECT_EQ(runTask(f.manager->ensure(all(), false)), runTask(f.manager->status(all())));
    EXPECT_TRUE(f.opened.isEmpty());
}

TEST(PermissionManager, CapabilityNamedTwiceIsAskedTwiceAndTheLaterAnswerStands)
{
    ManagerFixture f;
    auto &mic = *f.fakes[Capability::microphone];
    mic.answer = true;
    const auto result = runTask(f.manager->status({ Capability::microphone, Capability::microphone }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 1u);
    EXPECT_EQ(mic.calls, 2);
}

TEST(PermissionManager, VoiceWakeNeedsMicrophoneAndSpeech)
{
    struct Row
    {
        bool microphone;
        bool speech;
        bool expected;
    };
    for (const Row row : { Row { true, true, true }, Row { false, true, false }, Row { true, false, false } }) {
        ManagerFixture f;
        f.fakes[Capability::microphone]->answer = row.microphone;
        f.fakes[Capability::speechRecognition]->answer = row.speech;
        EXPECT_EQ(runTask(f.manager->ensureVoiceWakePermissions(true)), row.expected);
        // Speech recognition is still asked when the microphone is refused.
        EXPECT_EQ(f.fakes[Capability::speechRecognition]->calls, 1);
        EXPECT_EQ(f.opened.contains(Capability::microphone), !row.microphone);
        EXPECT_FALSE(f.opened.contains(Capability::speechRecognition));
    }
}

TEST(LocationPermissionRequester, AnswersFromTheBackend)
{
    for (const bool granted : { true, false }) {
        auto backend = std::make_shared<FakePermissionBackend>(granted);
        int opened = 0;
        LocationPermissionRequester requester({ backend, [&opened] { ++opened; }, 60'000 });
        const auto status = runTask(requester.request(false));
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, granted ? LocationAuthorization::authorizedAlways : LocationAuthorization::denied);
        EXPECT_EQ(LocationPermissionRequester::satisfies(*status, true), granted);
        EXPECT_EQ(opened, granted ? 0 : 1);
        EXPECT_FALSE(requester.isPending());
    }
}

TEST(LocationPermissionRequester, TimeoutOpensSettingsAndAnswersTheCurrentStatus)
{
    auto backend = std::make_shared<FakePermissionBackend>(true);
    backend->hold = AsyncPromise<bool>::create(); // the backend never answers in time
    int opened = 0;
    LocationPermissionRequester requester({ backend, [&opened] { ++opened; }, 20 });
    const auto status = runTask(requester.request(true));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, LocationAuthorization::notDetermined);
    EXPECT_EQ(opened, 1);
    // The late answer only updates the status; nothing else opens.
    backend->hold->resolve(true);
    EXPECT_TRUE(waitUntil([&] { return requester.authorizationStatus() == LocationAuthorization::authorizedAlways; }));
    EXPECT_EQ(opened, 1);
}

// A second request while one is pending answers the first at once rather than leaving it
// waiting for ever; one timeout covers the second.
TEST(LocationPermissionRequester, SecondRequestResumesTheFirstWaiter)
{
    auto backend = std::make_shared<FakePermissionBackend>(true);
    backend->hold = AsyncPromise<bool>::create();
    int opened = 0;
    LocationPermissionRequester requester({ backend, [&opened] { ++opened; }, 60'000 });
    std::optional<LocationAuthorization> first;
    std::optional<LocationAuthorization> second;
    test::startTask([](LocationPermissionRequester &r, std::optional<LocationAuthorization> &out) -> QCoro::Task<void> {
        out = co_await r.request(false);
    }(requester, first));
    test::startTask([](LocationPermissionRequester &r, std::optional<LocationAuthorization> &out) -> QCoro::Task<void> {
        out = co_await r.request(true);
    }(requester, second));
    EXPECT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first, LocationAuthorization::notDetermined);
    EXPECT_FALSE(second);
    EXPECT_TRUE(requester.isPending());
    backend->hold->resolve(true);
    EXPECT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_EQ(second, LocationAuthorization::authorizedAlways);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(requester.isPending());
}
