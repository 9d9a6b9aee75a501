// The shared instances a program without the composition root makes: installed in order over
// whatever was there, and the earlier ones back, in reverse, when they go. The seams to higher
// floors answer with a do-nothing stand-in until their real side is installed.

#include "Vantrel/Connection/AgentEventSink.h"
#include "Vantrel/Connection/CanvasManaging.h"
#include "Vantrel/Connection/LocalGatewayControl.h"
#include "Vantrel/Connection/RemoteTunnelManager.h"
#include "Vantrel/Platform/NetworkAddressWatch.h"
#include "Vantrel/Platform/PlatformInstances.h"
#include "Vantrel/Platform/ReduceMotionSetting.h"
#include "Vantrel/Platform/SoundEffectBackend.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace PlatformInstancesTests {
namespace {

class SilentSounds final : public SoundEffectBackend
{
public:
    std::optional<QUrl> themeSound(const QString &) override { return std::nullopt; }
    std::shared_ptr<SoundEffect> load(const QUrl &) override { return nullptr; }
};

struct CountingEvents final : AgentEventSink
{
    void append(const ControlAgentEvent &) override { ++count; }
    int count = 0;
};

struct CountingControl final : LocalGatewayControlling
{
    void setActive(bool) override { ++calls; }
    void stop() override { ++calls; }
    int calls = 0;
};

} // namespace

TEST(PlatformInstances, InstallsItsOwnAndPutsTheEarlierOnesBack)
{
    ReduceMotionSetting *earlierMotion = SharedInstance<ReduceMotionSetting>::current();
    SoundEffectBackend *earlierSounds = SharedInstance<SoundEffectBackend>::current();
    NetworkAddressWatch *earlierWatch = SharedInstance<NetworkAddressWatch>::current();
    {
        PlatformInstances::Options options;
        auto motion = std::make_unique<FixedReduceMotionSetting>(true);
        auto sounds = std::make_unique<SilentSounds>();
        const ReduceMotionSetting *madeMotion = motion.get();
        const SoundEffectBackend *madeSounds = sounds.get();
        options.reduceMotion = std::move(motion);
        options.sounds = std::move(sounds);
        const PlatformInstances platform(std::move(options));
        EXPECT_EQ(&ReduceMotionSetting::shared(), madeMotion);
        EXPECT_TRUE(ReduceMotionSetting::shared().reduceMotion());
        EXPECT_EQ(&SoundEffectBackend::shared(), madeSounds);
        EXPECT_NE(&NetworkAddressWatch::shared(), earlierWatch);
    }
    EXPECT_EQ(SharedInstance<ReduceMotionSetting>::current(), earlierMotion);
    EXPECT_EQ(SharedInstance<SoundEffectBackend>::current(), earlierSounds);
    EXPECT_EQ(SharedInstance<NetworkAddressWatch>::current(), earlierWatch);
}

TEST(PlatformInstances, SeamsAnswerWithAStandInUntilTheRealSideIsInstalled)
{
    ASSERT_EQ(SharedInstance<AgentEventSink>::current(), nullptr);
    ControlAgentEvent event;
    AgentEventSink::shared().append(event); // dropped, no crash

    CountingEvents events;
    {
        const SharedInstance<AgentEventSink>::Scoped installed(events);
        AgentEventSink::shared().append(event);
    }
    AgentEventSink::shared().append(event);
    EXPECT_EQ(events.count, 1);

    CountingControl control;
    LocalGatewayControl::shared().setActive(true);
    {
        const SharedInstance<LocalGatewayControlling>::Scoped installed(control);
        LocalGatewayControl::shared().setActive(true);
        LocalGatewayControl::shared().stop();
    }
    EXPECT_EQ(control.calls, 2);

    // Without a canvas or remote access, the stand-ins refuse with their own words.
    EXPECT_EQ(describeError(test::failureOf(CanvasManager::shared().eval(QStringLiteral("main"), QStringLiteral("1")))),
        QStringLiteral("canvas not available"));
    EXPECT_EQ(describeError(test::failureOf(RemoteTunnelManager::shared().ensureControlTunnel())),
        QStringLiteral("SSH tunnels are not available in this build"));
}

} // namespace PlatformInstancesTests
