// The microphone list over Qt Multimedia.
#include "Vantrel/StatusItem/AudioInputDeviceList.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

TEST(AudioInputDeviceList, SortsByNameIgnoringCaseAndKeepsEqualNamesInOrder)
{
    const QList<AudioInputDevice> devices { { QStringLiteral("3"), QStringLiteral("usb mic") },
        { QStringLiteral("1"), QStringLiteral("Built-in") }, { QStringLiteral("2"), QStringLiteral("USB Mic") },
        { QStringLiteral("0"), QStringLiteral("Analog") } };
    QStringList ids;
    for (const auto &d : AudioInputDeviceList::sortedByName(devices))
        ids << d.uid;
    EXPECT_EQ(
        ids, (QStringList { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2") }));
}

TEST(AudioInputDeviceList, ListsWhatTheSystemHasAndAgreesWithItself)
{
    // Whatever this machine has (often nothing): the two views name the same devices.
    AudioInputDeviceList list;
    const auto mics = list.connectedMicrophones();
    const auto alive = list.aliveInputDeviceUIDs();
    EXPECT_EQ(qsizetype(alive.size()), mics.size());
    for (const auto &mic : mics)
        EXPECT_TRUE(alive.contains(mic.uid));
}

} // namespace
