#include "AppStateTestSupport.h"

#include "TestSupport.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
namespace Keys = AppDefaultsKeys;

TEST(AppStateVoice, VoiceWakeFollowsThePermissionAnswer)
{
    StateFixture f;
    auto state = f.make();
    drainEvents();
    const int refreshesBefore = f.services->voiceRefreshes;
    ASSERT_TRUE(runVoidTask(state->setVoiceWakeEnabled(true)));
    drainEvents();
    EXPECT_TRUE(state->plinderEnabled());
    EXPECT_EQ(f.defaults->storedBool(Keys::plinderEnabled), std::optional<bool>(true));
    EXPECT_EQ(f.services->voiceRefreshes - refreshesBefore, 2); // the assignment and the operation

    f.services->permissionsGranted = false;
    f.services->promptAnswer = false;
    QSignalSpy spy(state.get(), &AppState::plinderEnabledChanged);
    state->setPlinderEnabled(false);
    ASSERT_TRUE(runVoidTask(state->setVoiceWakeEnabled(true)));
    EXPECT_EQ(spy.count(), 3); // off, on while the prompt is up, off again
    EXPECT_FALSE(state->plinderEnabled());
    EXPECT_EQ(f.defaults->storedBool(Keys::plinderEnabled), std::optional<bool>(false));
    EXPECT_EQ(f.services->prompts, 1);
}

TEST(AppStateVoice, TalkModeReportsItsPhase)
{
    struct Case
    {
        bool enable;
        bool granted;
        bool promptAnswer;
        bool supported;
        std::pair<bool, QString> expected;
    };
    const Case cases[] = {
        { true, true, false, true, { true, QStringLiteral("enabled") } },
        { true, false, true, true, { true, QStringLiteral("enabled") } },
        { true, false, false, true, { false, QStringLiteral("denied") } },
        { false, true, false, true, { false, QStringLiteral("disabled") } },
        { true, true, true, false, { false, QStringLiteral("disabled") } },
    };
    for (const auto &c : cases) {
        StateFixture f;
        f.services->permissionsGranted = c.granted;
        f.services->promptAnswer = c.promptAnswer;
        auto state = f.make(false, c.supported);
        ASSERT_TRUE(runVoidTask(state->setTalkEnabled(c.enable)));
        ASSERT_EQ(f.services->talkModeCalls.size(), 1u);
        EXPECT_EQ(f.services->talkModeCalls.front(), c.expected);
        EXPECT_EQ(state->talkEnabled(), c.expected.first);
        // A refusal is told to the user; the overlay that would say why goes with the switch.
        EXPECT_EQ(f.services->talkRefusals, c.expected.second == QStringLiteral("denied") ? 1 : 0);
    }
}

TEST(AppStateVoice, ABurstOfTriggerEditsSendsTheLastListOnce)
{
    StateFixture f;
    auto state = f.make();
    state->setPlinderTriggerWords({ QStringLiteral("one") });
    state->setPlinderTriggerWords({ QStringLiteral("two") });
    state->setPlinderTriggerWords({ QStringLiteral(" three "), QStringLiteral("") });
    EXPECT_TRUE(waitUntil([&] { return !f.services->triggerSends.empty(); }));
    drainEvents();
    ASSERT_EQ(f.services->triggerSends.size(), 1u);
    EXPECT_EQ(f.services->triggerSends.front(), QStringList { QStringLiteral("three") });
    EXPECT_EQ(f.defaults->stringArray(Keys::plinderTriggers), (QStringList { QStringLiteral(" three "), QString() }));

    // A list from the gateway is stored sanitized and not sent back.
    state->applyGlobalVoiceWakeTriggers({ QStringLiteral("  hey  "), QString() });
    EXPECT_EQ(state->plinderTriggerWords(), QStringList { QStringLiteral("hey") });
    runPastArmedTimers({ state.get() });
    EXPECT_EQ(f.services->triggerSends.size(), 1u);
}

TEST(AppStateVoice, EarBoost)
{
    StateFixture f;
    auto state = f.make();
    state->triggerVoiceEars();
    EXPECT_TRUE(state->earBoostActive());
    state->stopVoiceEars();
    EXPECT_FALSE(state->earBoostActive());

    // A replaced timer never fires: past the first one's time (the second one is far off and
    // left alone), the boost is still on.
    state->triggerVoiceEars(0.05);
    state->triggerVoiceEars(30); // replaces the first timer
    EXPECT_TRUE(state->earBoostActive());
    runPastArmedTimers({ state.get() }, 1000);
    EXPECT_TRUE(state->earBoostActive());
    state->triggerVoiceEars(0.02); // and this one does end the boost
    EXPECT_TRUE(waitUntil([&] { return !state->earBoostActive(); }, 2000));
}
