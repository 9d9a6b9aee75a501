// The whole road of a spoken command through the real audio path: a PulseAudio daemon of the
// test's own whose default input is a pipe source fed with speech made by espeak-ng (the
// trigger, a pause, the command) at real-time pace; Qt Multimedia records it; pocketsphinx
// (with a small grammar, since a synthetic voice is recognised poorly by the open model)
// hears it; the runtime's gate and capture hand the command to a voice session, whose final
// text reaches a recording chat panel. Without a voice session the forwarder sends it to the
// development gateway's "agent".
//
// The sound server is chosen when Qt Multimedia is first used in a process, so this test runs
// in its own process (its own ctest entry sets VANTREL_PULSE_E2E); elsewhere it skips saying so.

#include "Vantrel/VoiceOverlay/VoiceSessionCoordinator.h"
#include "Vantrel/VoiceOverlay/VoiceWakeSessionBridge.h"

#include "../Platform/SpeechTestAudio.h"
#include "../StatusItem/DevGatewayFixture.h"
#include "MissingTool.h"
#include "PulseAudioTools.h"
#include "PulsePipeSource.h"

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

class VoiceWakePulseAudio : public test::DevGatewayFixture
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VANTREL_PULSE_E2E"))
            GTEST_SKIP() << "runs in its own process: ctest -R VantrelTests.PulseVoiceWake";
        if (const QString missing = test::missingPulseAudioTools(test::PulseAudioUse::daemon); !missing.isEmpty())
            VANTREL_MISSING_TOOL() << missing.toStdString();
        DevGatewayFixture::SetUp();
    }
};

} // namespace

TEST_F(VoiceWakePulseAudio, ASpokenCommandReachesTheChatPanelAndWithoutASessionTheAgent)
{
    test::PulsePipeSource pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();
    const QByteArray trigger = test::synthesizedSpeech(QStringLiteral("vantrel"), &error);
    const QByteArray command = test::synthesizedSpeech(QStringLiteral("open the pod bay doors"), &error);
    ASSERT_FALSE(trigger.isEmpty() || command.isEmpty()) << error.toStdString();
    const QByteArray scene
        = test::silenceSamples(400) + trigger + test::silenceSamples(700) + command + test::silenceSamples(1500);

    // A voice session over a model-only overlay, and a chat panel that records.
    VoiceWakeOverlayController overlay(VoiceWakeOverlayController::Dependencies {});
    QList<std::pair<QString, double>> panel;
    int refreshes = 0;
    VoiceSessionCoordinator::Dependencies sessionDeps;
    sessionDeps.showPanelWithMessage
        = [&](const QString &message, double after, const VoiceSessionCoordinator::AnchorProvider &) {
              panel.append({ message, after });
          };
    sessionDeps.refreshRuntime = [&] { ++refreshes; };
    VoiceSessionCoordinator sessions(overlay, std::move(sessionDeps));

    VoiceWakeRuntime::Dependencies deps = VoiceWakeRuntime::live();
    deps.phrases = { QStringLiteral("vantrel open the pod bay doors"), QStringLiteral("what time is it") };
    deps.permissionsGranted = [] { return true; };
    deps.playChime = {};
    deps.earsOn = {};
    deps.earsOff = {};
    deps.diagnostics = {};
    GatewayConnection *gatewayConnection = connection.get();
    deps.forward = [gatewayConnection](QString text) {
        return VoiceWakeForwarder::forward(std::move(text), {},
            [gatewayConnection](GatewayAgentInvocation call) { return gatewayConnection->sendAgent(std::move(call)); });
    };
    VoiceWakeRuntime runtime(std::move(deps));
    runtime.setSessionHooks(VoiceWakeSessionBridge::hooks(sessions));
    VoiceWakeRuntime::Settings settings;
    settings.enabled = true;
    settings.config.triggers = { QStringLiteral("vantrel") };
    settings.config.triggerChime = VoiceWakeChime::none();
    settings.config.sendChime = VoiceWakeChime::none();
    runtime.refresh(settings);
    ASSERT_TRUE(runtime.isListening()) << "no default input from the test's sound server";

    bool sawLiveText = false;
    QObject::connect(&overlay, &VoiceWakeOverlayController::modelChanged, &overlay, [&] {
        if (!overlay.model().isFinal && overlay.model().text.contains(QStringLiteral("doors")))
            sawLiveText = true;
    });
    pulse.play(scene);
    ASSERT_TRUE(waitUntil([&] { return !panel.isEmpty(); }, 60000));
    EXPECT_EQ(panel, (QList<std::pair<QString, double>> { { QStringLiteral("open the pod bay doors"), 0.6 } }));
    EXPECT_TRUE(sawLiveText); // the overlay showed the command while it was spoken
    EXPECT_EQ(requestsOf(QStringLiteral("agent")), 0);

    // Without a voice session the forwarder sends the command as an agent turn.
    runtime.setSessionHooks({});
    ASSERT_TRUE(waitUntil([&] { return runtime.isListening() && !runtime.isCapturing(); }, 10000));
    pulse.play(scene);
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("agent")) == 1; }, 60000));
    const QString message = lastParams(QStringLiteral("agent")).asObject().at(QStringLiteral("message")).asString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n\nopen the pod bay doors"))) << message.toStdString();
    EXPECT_EQ(panel.size(), 1);
    runtime.refresh(VoiceWakeRuntime::Settings {});
}
