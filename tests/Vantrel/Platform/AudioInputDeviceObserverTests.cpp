#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/AudioInputDevices.h"
#include "Vantrel/Platform/QtAudioCaptureSource.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "TestSupport.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(AudioInputDeviceObserver, SummaryNamesTheDeviceOrUnknown)
{
    EXPECT_EQ(AudioInputDeviceObserver::summary(QStringLiteral("USB Mic"), QStringLiteral("alsa_input.usb")),
        QStringLiteral("defaultInput=USB Mic (alsa_input.usb)"));
    EXPECT_EQ(
        AudioInputDeviceObserver::summary(QString(), QString()), QStringLiteral("defaultInput=unknown (unknown)"));
}

TEST(AudioInputDeviceObserver, AgreesWithTheSystemList)
{
    AudioInputDevices devices;
    SharedInstance<AudioInputDevices>::Scoped installed(devices);
    int lists = 0;
    QObject::connect(&devices, &AudioInputDevices::changed, &devices, [&] { ++lists; });
    EXPECT_FALSE(devices.snapshot());
    // The first list always differs from none; a busy machine takes seconds to start Qt's back end.
    ASSERT_TRUE(test::waitUntil([&] { return lists == 1; }, 120000));
    const auto uid = AudioInputDeviceObserver::defaultInputDeviceUID();
    if (QMediaDevices::defaultAudioInput().isNull()) {
        EXPECT_FALSE(uid.has_value());
        EXPECT_EQ(AudioInputDeviceObserver::defaultInputDeviceSummary(), QStringLiteral("defaultInput=unknown"));
        // Without a device the real source reports no format and refuses to start.
        QtAudioCaptureSource source;
        EXPECT_EQ(source.deviceFormat().channelCount, 0);
        QString error;
        EXPECT_FALSE(source.start(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(source.isRunning());
    } else {
        ASSERT_TRUE(uid.has_value());
        EXPECT_TRUE(AudioInputDeviceObserver::aliveInputDeviceUIDs().contains(*uid));
    }
}
