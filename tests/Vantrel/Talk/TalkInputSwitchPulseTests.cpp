// Talk mode follows the default input on a real sound server: a PulseAudio daemon of the
// test's own whose default input is a pipe source, with a second input loaded by pactl. When
// the pipe source goes away (the microphone in use is unplugged), Qt Multimedia's device list
// changes and the runtime moves listening to the input that is the default now.
//
// The sound server is chosen when Qt Multimedia is first used in a process, so this test runs
// in its own process (its own ctest entry sets VANTREL_PULSE_E2E); elsewhere it skips saying so.

#include "Vantrel/Talk/TalkModeRuntime.h"

#include "../VoiceOverlay/PulsePipeSource.h"
#include "MissingTool.h"
#include "PulseAudioTools.h"
#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

// pactl speaks to the test's daemon: the pipe source put its address in the environment.
bool pactl(const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

} // namespace

TEST(TalkInputSwitchPulse, ListeningMovesToTheRemainingInputWhenTheMicrophoneIsUnplugged)
{
    if (qEnvironmentVariableIsEmpty("VANTREL_PULSE_E2E"))
        GTEST_SKIP() << "runs in its own process: ctest -R VantrelTests.PulseTalkInputSwitch";
    if (const QString missing = test::missingPulseAudioTools(test::PulseAudioUse::daemonAndUtilities);
        !missing.isEmpty())
        VANTREL_MISSING_TOOL() << missing.toStdString();
    test::PulsePipeSource pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();

    ASSERT_TRUE(pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-source"),
        QStringLiteral("source_name=headset") }));

    QList<TalkModePhase> phases;
    TalkModeRuntime::Dependencies deps = TalkModeRuntime::live(nullptr, nullptr, nullptr, nullptr);
    if (!deps.supported())
        VANTREL_MISSING_TOOL() << "no speech model is installed";
    deps.permissionsGranted = [] { return true; };
    deps.localeID = [] { return QStringLiteral("en-US"); };
    deps.environment = [] { return TalkModeGatewayConfigParser::Environment {}; };
    deps.updatePhase = [&](TalkModePhase phase) { phases << phase; };
    TalkModeRuntime runtime(std::move(deps));
    ASSERT_TRUE(runVoidTask(runtime.setEnabled(true)));
    ASSERT_EQ(runtime.inputDeviceUID(), QStringLiteral("testmic"));
    ASSERT_EQ(runtime.phase(), TalkModePhase::listening);

    // The microphone in use is unplugged: its module goes.
    QString modules;
    ASSERT_TRUE(pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") }, &modules));
    QString pipeModule;
    for (const QString &line : modules.split(u'\n')) {
        if (line.contains(QStringLiteral("module-pipe-source")))
            pipeModule = line.section(u'\t', 0, 0);
    }
    ASSERT_FALSE(pipeModule.isEmpty()) << modules.toStdString();
    ASSERT_TRUE(pactl({ QStringLiteral("unload-module"), pipeModule }));
    EXPECT_TRUE(waitUntil([&] { return runtime.inputDeviceUID() == QStringLiteral("headset"); }, 10000));
    EXPECT_EQ(runtime.phase(), TalkModePhase::listening);
    EXPECT_TRUE(runtime.isRecognizing());

    ASSERT_TRUE(runVoidTask(runtime.setEnabled(false)));
    EXPECT_FALSE(runtime.isRecognizing());
    EXPECT_EQ(phases.last(), TalkModePhase::idle);
}
