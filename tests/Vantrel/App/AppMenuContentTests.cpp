#include "Vantrel/App/AppMenuContent.h"
#include "Vantrel/App/AppServices.h"
#include "Vantrel/Gateway/GatewayProcessStatus.h"

#include "AppStateTestSupport.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
class RecordingLifecycle final : public AppLifecycleServices
{
public:
    QStringList calls;
    void showPrimaryWindow() override { calls << QStringLiteral("primary"); }
    void showSettingsWindow() override { calls << QStringLiteral("settings"); }
};
} // namespace

TEST(AppMenuContent, ReadsAndDrivesTheAppState)
{
    test::IsolatedEnvironment env;
    test::StateFixture fixture;
    auto state = fixture.make();
    state->setConnectionMode(ConnectionMode::remote);
    auto services = std::make_shared<RecordingLifecycle>();
    int chats = 0;
    int quits = 0;
    AppMenuContent content(state.get(), services, {[&] { ++chats; }, [&] { ++quits; }});
    EXPECT_EQ(content.connectionMode(), MenuConnectionMode::remote);

    QSignalSpy changed(&content, &MenuContentInputs::changed);
    content.setPaused(true);
    EXPECT_TRUE(state->isPaused());
    EXPECT_TRUE(content.isPaused());
    EXPECT_GE(changed.count(), 1);

    QSignalSpy plinder(&content, &MenuContentInputs::plinderEnabledChanged);
    state->setPlinderEnabled(!state->plinderEnabled());
    EXPECT_EQ(plinder.count(), 1);

    content.setVoiceWakeMicName(QStringLiteral("USB mic"));
    EXPECT_EQ(state->voiceWakeMicName(), QStringLiteral("USB mic"));

    content.openMainWindow(true);
    content.openSettings();
    content.showQuickChat();
    content.quit();
    EXPECT_EQ(services->calls, (QStringList{QStringLiteral("primary"), QStringLiteral("settings")}));
    EXPECT_EQ(chats, 1);
    EXPECT_EQ(quits, 1);
    // Nothing to report yet from stores that do not exist.
    EXPECT_EQ(content.health().state, MenuHealthStatus::State::pending);
    EXPECT_FALSE(content.updaterAvailable());
}

TEST(AppServices, ProcessStatusForTheTray)
{
    using K = MenuGatewayProcessStatus::Kind;
    struct Case
    {
        GatewayProcessStatus in;
        K kind;
        QString details;
    };
    const std::vector<Case> cases = {
        {GatewayProcessStatus::stopped(), K::stopped, {}},
        {GatewayProcessStatus::starting(), K::starting, {}},
        {GatewayProcessStatus::running(QStringLiteral("pid 7")), K::running, QStringLiteral("pid 7")},
        {GatewayProcessStatus::attachedExisting(std::nullopt), K::attachedExisting, {}},
        {GatewayProcessStatus::failed(QStringLiteral("no node")), K::failed, QStringLiteral("no node")},
    };
    for (const Case &c : cases) {
        const MenuGatewayProcessStatus out = AppServices::menuStatus(c.in);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.details, c.details);
    }
}
