// The app's audio input list on a real sound server: a PulseAudio daemon of the test's own whose
// default input is a pipe source. Inputs that come and go, and another default input chosen in
// the sound settings (pactl here), reach the list as the server announces them.
//
// The sound server is chosen when Qt Multimedia is first used in a process, so this test runs
// in its own process (its own ctest entry sets VANTREL_PULSE_E2E); elsewhere it skips saying so.

#include "Vantrel/Platform/AudioInputDevices.h"

#include "../VoiceOverlay/PulsePipeSource.h"
#include "MissingTool.h"
#include "PulseAudioTools.h"
#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace vantrel;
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

QStringList idsOf(const std::optional<AudioInputSnapshot> &snapshot)
{
    QStringList ids;
    if (snapshot) {
        for (const AudioInputDeviceInfo &input : snapshot->inputs)
            ids << input.id;
    }
    return ids;
}

QString defaultOf(const std::optional<AudioInputSnapshot> &snapshot)
{
    return snapshot && snapshot->defaultInput ? snapshot->defaultInput->id : QString();
}

std::string describe(const std::optional<AudioInputSnapshot> &snapshot)
{
    return "inputs [" + idsOf(snapshot).join(QStringLiteral(", ")).toStdString() + "], default "
        + defaultOf(snapshot).toStdString();
}

} // namespace

TEST(AudioInputDevicesPulse, TheListFollowsTheSoundServer)
{
    if (qEnvironmentVariableIsEmpty("VANTREL_PULSE_E2E"))
        GTEST_SKIP() << "runs in its own process: ctest -R VantrelTests.PulseInputList";
    if (const QString missing = test::missingPulseAudioTools(test::PulseAudioUse::daemonAndUtilities);
        !missing.isEmpty())
        VANTREL_MISSING_TOOL() << missing.toStdString();
    test::PulsePipeSource pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();

    AudioInputDevices devices;
    int changes = 0;
    QObject::connect(&devices, &AudioInputDevices::changed, &devices, [&] { ++changes; });
    devices.snapshot();
    ASSERT_TRUE(waitUntil([&] { return idsOf(devices.snapshot()).contains(QStringLiteral("testmic")); }, 30000))
        << describe(devices.snapshot());
    EXPECT_EQ(defaultOf(devices.snapshot()), QStringLiteral("testmic"));

    // A headset is plugged in.
    QString module;
    ASSERT_TRUE(pactl(
        { QStringLiteral("load-module"), QStringLiteral("module-null-source"), QStringLiteral("source_name=headset") },
        &module));
    EXPECT_TRUE(waitUntil([&] { return idsOf(devices.snapshot()).contains(QStringLiteral("headset")); }, 30000))
        << describe(devices.snapshot());

    // The user chooses the default input in the sound settings, one and then the other (the
    // server may have made the headset the default one as it came).
    for (const QString &chosen : { QStringLiteral("headset"), QStringLiteral("testmic") }) {
        SCOPED_TRACE(chosen.toStdString());
        ASSERT_TRUE(pactl({ QStringLiteral("set-default-source"), chosen }));
        EXPECT_TRUE(waitUntil([&] { return defaultOf(devices.snapshot()) == chosen; }, 30000))
            << describe(devices.snapshot());
    }
    EXPECT_GE(changes, 3);

    // The headset is unplugged while it is the default input: the other one is the default again.
    ASSERT_TRUE(pactl({ QStringLiteral("set-default-source"), QStringLiteral("headset") }));
    ASSERT_TRUE(waitUntil([&] { return defaultOf(devices.snapshot()) == QStringLiteral("headset"); }, 30000));
    ASSERT_TRUE(pactl({ QStringLiteral("unload-module"), module }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return !idsOf(devices.snapshot()).contains(QStringLiteral("headset"))
                && defaultOf(devices.snapshot()) == QStringLiteral("testmic");
        },
        30000))
        << describe(devices.snapshot());
}
