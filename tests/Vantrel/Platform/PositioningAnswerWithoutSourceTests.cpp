// The location check makes Qt's GeoClue source only when the answer is not known without it:
// with no system bus that source cannot reach GeoClue and stays silent (allowed at the time
// limit), so the answer is given at once. A real bus daemon stands in for a connected system
// bus; where this machine has none, Qt's own source is asked too, for the answer it gives.
#include "Vantrel/Platform/PositioningPermissionBackend.h"

#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QGeoPositionInfoSource>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runTask;

namespace PositioningAnswerWithoutSourceTests {

TEST(PositioningAnswerWithoutSource, aSourceIsMadeOnlyWhileTheBusIsConnected)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    const QDBusConnection connected
        = QDBusConnection::connectToBus(bus.address, QStringLiteral("location-answer-connected"));
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("location-answer-nowhere"));
    ASSERT_TRUE(connected.isConnected());
    ASSERT_FALSE(nowhere.isConnected());

    struct Case
    {
        const char *name;
        QDBusConnection bus;
        bool sourceMade;
    };
    const Case cases[] = {
        { "connected: the source is asked", connected, true },
        { "no bus: allowed without a source", nowhere, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int sourcesMade = 0;
        std::function<void()> settingsChanged;
        PositioningPermissionBackend backend(
            [&](QObject *) -> QGeoPositionInfoSource * {
                ++sourcesMade;
                return nullptr; // no source at all: refused
            },
            2000, [&](QObject *, std::function<void()> changed) { settingsChanged = std::move(changed); },
            PositioningPermissionBackend::allowedWithoutBus(c.bus));
        EXPECT_EQ(runTask(backend.granted()), !c.sourceMade);
        EXPECT_EQ(sourcesMade, c.sourceMade ? 1 : 0);
        if (!c.sourceMade) {
            // Remembered as any answer, until a change that may alter it.
            EXPECT_EQ(backend.knownAnswer(), true);
            ASSERT_TRUE(settingsChanged);
            settingsChanged();
            EXPECT_EQ(backend.knownAnswer(), std::nullopt);
            EXPECT_EQ(runTask(backend.granted()), true);
            EXPECT_EQ(sourcesMade, 0);
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("location-answer-connected"));
    QDBusConnection::disconnectFromBus(QStringLiteral("location-answer-nowhere"));
}

TEST(PositioningAnswerWithoutSource, withoutASystemBusQtsOwnSourceGivesTheSameAnswer)
{
    if (QDBusConnection::systemBus().isConnected())
        GTEST_SKIP() << "this machine has a system bus";
    const auto known = PositioningPermissionBackend::allowedWithoutBus(QDBusConnection::systemBus())();
    ASSERT_TRUE(known.has_value());
    // Qt's default source, asked as the check did before it knew the answer without one. The
    // limit is one Qt's source accepts (above its shortest interval), so it stays silent until it.
    PositioningPermissionBackend plain(PositioningPermissionBackend::defaultSource(), 2000);
    EXPECT_EQ(runTask(plain.granted()), *known);
}

} // namespace PositioningAnswerWithoutSourceTests
