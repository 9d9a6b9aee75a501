#include "AppStateTestSupport.h"

#include "TestSupport.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
namespace Keys = AppDefaultsKeys;

void vantrel::test::drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(AppState, FirstStartStoresOnlyTheDocumentedDefaults)
{
    StateFixture f;
    auto state = f.make();
    EXPECT_EQ(f.defaults->storedBool(Keys::iconAnimationsEnabled), std::optional<bool>(true));
    EXPECT_EQ(f.defaults->storedBool(Keys::heartbeatsEnabled), std::optional<bool>(true));
    EXPECT_EQ(f.defaults->string(Keys::iconOverride), QStringLiteral("system"));
    EXPECT_EQ(f.defaults->stringArray(Keys::plinderTriggers), QStringList { QStringLiteral("vantrel") });
    EXPECT_TRUE(state->voicePushToTalkEnabled());
    EXPECT_TRUE(state->canvasEnabled());
    EXPECT_TRUE(state->automationBridgeEnabled());
    for (const auto &key : { Keys::voicePushToTalkEnabled, Keys::canvasEnabled, Keys::automationBridgeEnabled,
             Keys::voiceWakeTriggerChime, Keys::voiceWakeSendChime, Keys::connectionMode })
        EXPECT_FALSE(f.defaults->contains(key)) << qPrintable(key);
    EXPECT_EQ(state->voiceWakeTriggerChime(), VoiceWakeChime::fallback());
    EXPECT_EQ(state->voiceWakeLocaleID(), QStringLiteral("en_US"));
    EXPECT_EQ(state->connectionMode(), ConnectionMode::unconfigured);
    EXPECT_EQ(state->execApprovalMode(), ExecApprovalQuickMode::deny);
}

TEST(AppState, PreviewWritesOnlyTheThreeMissingValues)
{
    StateFixture f;
    f.defaults->setString(Keys::iconOverride, QStringLiteral("sparkles"));
    auto state = f.make(/*preview=*/true);
    EXPECT_TRUE(state->isPreview());
    EXPECT_EQ(f.defaults->string(Keys::iconOverride), QStringLiteral("system")); // unknown choice replaced
    EXPECT_TRUE(f.defaults->contains(Keys::iconAnimationsEnabled));
    EXPECT_FALSE(f.defaults->contains(Keys::plinderTriggers));
    state->setIsPaused(true);
    state->setShowDockIcon(true);
    state->setDebugPaneEnabled(true);
    drainEvents();
    EXPECT_FALSE(f.defaults->contains(Keys::pauseEnabled));
    EXPECT_EQ(f.services->dockUpdates, 0);
    EXPECT_EQ(f.services->canvasRefreshes, 1); // refreshed also in preview
    EXPECT_TRUE(f.services->talkControllerCalls.empty());
}

TEST(AppState, RunningTestsMakesAPreviewUnlessTold)
{
    StateFixture f;
    AppStateDependencies d = f.deps();
    d.runningTests.reset(); // from the process: the test main sets the switch
    AppState state(false, d);
    EXPECT_TRUE(state.isPreview());
}

TEST(AppState, AssigningTheSameValueStillWritesAndQueuesButDoesNotNotify)
{
    StateFixture f;
    auto state = f.make();
    drainEvents();
    QSignalSpy dockChanged(state.get(), &AppState::showDockIconChanged);
    QSignalSpy modeChanged(state.get(), &AppState::connectionModeChanged);
    f.defaults->remove(Keys::showDockIcon);
    state->setShowDockIcon(false);
    state->setConnectionMode(ConnectionMode::unconfigured);
    drainEvents();
    EXPECT_EQ(dockChanged.count(), 0);
    EXPECT_EQ(modeChanged.count(), 0);
    EXPECT_EQ(f.defaults->storedBool(Keys::showDockIcon), std::optional<bool>(false));
    EXPECT_EQ(f.defaults->string(Keys::connectionMode), QStringLiteral("unconfigured"));
    EXPECT_EQ(f.services->dockUpdates, 1);
}

TEST(AppState, StartUpTurnsVoiceOffWithoutPermissionsAndWithoutPrompting)
{
    StateFixture f;
    f.defaults->setBool(Keys::talkEnabled, true);
    f.defaults->setBool(Keys::plinderEnabled, true);
    f.services->permissionsGranted = false;
    auto state = f.make();
    drainEvents();
    EXPECT_FALSE(state->talkEnabled());
    EXPECT_FALSE(state->plinderEnabled());
    EXPECT_EQ(f.defaults->storedBool(Keys::talkEnabled), std::optional<bool>(false));
    EXPECT_EQ(f.services->prompts, 0);
    ASSERT_FALSE(f.services->talkControllerCalls.empty());
    EXPECT_FALSE(f.services->talkControllerCalls.back());
}

TEST(AppState, UnsupportedVoiceWakeReadsOffAndLeavesTheStoredFlag)
{
    StateFixture f;
    f.defaults->setBool(Keys::plinderEnabled, true);
    auto state = f.make(false, /*voiceSupported=*/false);
    EXPECT_FALSE(state->plinderEnabled());
    EXPECT_EQ(f.defaults->storedBool(Keys::plinderEnabled), std::optional<bool>(true));
}

TEST(AppState, LaunchAgentPresenceIsReadAndAppliedAgain)
{
    StateFixture f;
    f.services->launchAgentInstalled = true;
    auto state = f.make();
    EXPECT_TRUE(waitUntil([&] { return state->launchAtLogin(); }));
    EXPECT_TRUE(waitUntil([&] { return !f.services->launchAgentSets.empty(); }));
    EXPECT_TRUE(f.services->launchAgentSets.back());
}

TEST(AppState, ExecApprovalModeRewritesTheApprovalsDefaults)
{
    StateFixture f;
    f.approvals->stored = ExecApprovalsDefaults { ExecSecurity::full, ExecAsk::off, ExecSecurity::allowlist, true };
    auto state = f.make();
    EXPECT_EQ(state->execApprovalMode(), ExecApprovalQuickMode::allow);
    state->setExecApprovalMode(ExecApprovalQuickMode::ask);
    ASSERT_TRUE(f.approvals->stored);
    EXPECT_EQ(f.approvals->stored->security, ExecSecurity::allowlist);
    EXPECT_EQ(f.approvals->stored->ask, ExecAsk::onMiss);
    EXPECT_EQ(f.approvals->stored->askFallback, ExecSecurity::allowlist);
    EXPECT_EQ(f.approvals->stored->autoAllowSkills, std::optional<bool>(true));
}

// A mode the approvals file did not take is not in force: the one that is comes back.
TEST(AppState, AQuickModeTheFileDidNotTakeGoesBack)
{
    StateFixture f;
    f.approvals->stored
        = ExecApprovalsDefaults { ExecSecurity::allowlist, ExecAsk::onMiss, std::nullopt, std::nullopt };
    auto state = f.make();
    f.approvals->full = true;
    state->setExecApprovalMode(ExecApprovalQuickMode::allow);
    EXPECT_EQ(state->execApprovalMode(), ExecApprovalQuickMode::ask);
    state->syncExecApprovalMode(ExecApprovalQuickMode::deny);
    EXPECT_EQ(state->execApprovalMode(), ExecApprovalQuickMode::ask);
    EXPECT_EQ(f.approvals->stored->security, ExecSecurity::allowlist);
}

TEST(AppState, SyncingTheQuickModeKeepsTheStoredAskMode)
{
    StateFixture f;
    f.approvals->stored
        = ExecApprovalsDefaults { ExecSecurity::allowlist, ExecAsk::always, std::nullopt, std::nullopt };
    auto state = f.make();
    state->syncExecApprovalMode(ExecApprovalQuickMode::ask);
    EXPECT_EQ(state->execApprovalMode(), ExecApprovalQuickMode::ask);
    EXPECT_EQ(f.approvals->stored->security, ExecSecurity::allowlist);
    EXPECT_EQ(f.approvals->stored->ask, ExecAsk::always);
}

TEST(AppState, SettingsReachTheirComponents)
{
    StateFixture f;
    auto state = f.make();
    drainEvents();
    f.services->bridgeCalls.clear();
    state->setAutomationBridgeEnabled(false);
    state->setAutomationBridgeEnabled(true);
    state->setHeartbeatsEnabled(false);
    state->setVoiceWakeSendChime(VoiceWakeChime::custom(QStringLiteral("Bell"), QByteArray("\x01\x02", 2)));
    drainEvents();
    // Each queued reaction reads the field when it runs: both see the last value.
    EXPECT_EQ(f.services->bridgeCalls, (std::vector<bool> { true, true }));
    EXPECT_EQ(f.defaults->storedBool(Keys::heartbeatsEnabled), std::optional<bool>(false));
    const auto stored = f.defaults->object(Keys::voiceWakeSendChime);
    ASSERT_TRUE(stored);
    EXPECT_EQ(
        VoiceWakeChime::fromJson(*stored), VoiceWakeChime::custom(QStringLiteral("Bell"), QByteArray("\x01\x02", 2)));

    f.defaults->set(Keys::voiceWakeTriggerChime, protocol::AnyCodable(QStringLiteral("not a chime")));
    auto again = f.make();
    EXPECT_EQ(again->voiceWakeTriggerChime(), VoiceWakeChime::fallback());
    EXPECT_TRUE(f.defaults->string(Keys::voiceWakeTriggerChime).has_value()); // left as stored
}
