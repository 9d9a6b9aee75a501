// The audio input list against a sound server outside the process, whose inputs are changed
// meanwhile from outside, while the main thread keeps asking: for the ThreadSanitizer build only
// (it runs for a fixed time, as a stress run does).
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/AudioInputDevices.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(TsanPulseStress, ListFollowsAServerThatKeepsChanging)
{
    if (qEnvironmentVariableIsEmpty("TSAN_PULSE_STRESS"))
        GTEST_SKIP();
    int changes = 0;
    for (int round = 0; round < 6; ++round) {
        AudioInputDevices devices;
        SharedInstance<AudioInputDevices>::Scoped installed(devices);
        QObject::connect(&devices, &AudioInputDevices::changed, &devices, [&] { ++changes; });
        devices.snapshot();
        // The observer's questions read Qt's list until the first list is in: asked only after
        // it, so that Qt's own audio back end (and its threads) stay out of the process.
        const int before = changes;
        while (changes == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 4000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            devices.snapshot();
            AudioInputDeviceObserver::defaultInputDeviceUID();
            AudioInputDeviceObserver::aliveInputDeviceUIDs();
        }
    }
    EXPECT_GT(changes, 6);
    printf("changes seen: %d\n", changes);
}
