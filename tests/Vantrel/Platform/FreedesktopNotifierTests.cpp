#include "Vantrel/Platform/FreedesktopNotifier.h"
#include "Vantrel/Shell/NotificationManager.h"

#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "StandInNotificationServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

using namespace vantrel;

namespace {

} // namespace

TEST(FreedesktopNotifier, PostsEscapedTextWithUrgencyToTheServer)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QDBusConnection serverConnection = QDBusConnection::connectToBus(bus.address, QStringLiteral("notify-server"));
    QDBusConnection clientConnection = QDBusConnection::connectToBus(bus.address, QStringLiteral("notify-client"));
    ASSERT_TRUE(serverConnection.isConnected());
    vantrel::test::StandInNotificationServer server;
    server.capabilities = { QStringLiteral("body"), QStringLiteral("body-markup") };
    ASSERT_TRUE(serverConnection.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverConnection.registerService(QStringLiteral("org.freedesktop.Notifications")));

    int trayMessages = 0;
    NotificationManager manager(std::make_shared<FreedesktopNotifier>(clientConnection),
        [&](const QString &, const QString &) { return ++trayMessages > 0; });
    const auto sent = vantrel::test::runTask(manager.send(QStringLiteral("<b>Node</b> & co"),
        QStringLiteral("<a href='x'>click</a>"), QString(), NotificationPriority::timeSensitive));
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("&lt;b&gt;Node&lt;/b&gt; &amp; co"));
    EXPECT_EQ(server.shown[0].body, QStringLiteral("&lt;a href='x'&gt;click&lt;/a&gt;"));
    EXPECT_EQ(server.shown[0].hints.value(QStringLiteral("urgency")).toInt(), 2);
    EXPECT_FALSE(server.shown[0].hints.contains(QStringLiteral("sound-name")));

    // No priority leaves the server's default; two sends make two notifications.
    ASSERT_TRUE(vantrel::test::runTask(manager.send(QStringLiteral("t"), QStringLiteral("b"))).value_or(false));
    EXPECT_FALSE(server.shown[1].hints.contains(QStringLiteral("urgency")));
    EXPECT_EQ(trayMessages, 0);

    QDBusConnection::disconnectFromBus(QStringLiteral("notify-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notify-client"));
}

TEST(FreedesktopNotifier, PlainTextForServersWithoutMarkup)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QDBusConnection serverConnection = QDBusConnection::connectToBus(bus.address, QStringLiteral("plain-server"));
    QDBusConnection clientConnection = QDBusConnection::connectToBus(bus.address, QStringLiteral("plain-client"));
    vantrel::test::StandInNotificationServer server;
    server.capabilities = { QStringLiteral("body") };
    serverConnection.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots);
    ASSERT_TRUE(serverConnection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    FreedesktopNotifier notifier(clientConnection);
    ASSERT_TRUE(vantrel::test::runTask(
        notifier.post({ QStringLiteral("a<b"), QStringLiteral("c&d"), QStringLiteral("bell"), 0 }))
                    .value_or(false));
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("a<b"));
    EXPECT_EQ(server.shown[0].body, QStringLiteral("c&d"));
    EXPECT_EQ(server.shown[0].hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("bell"));
    QDBusConnection::disconnectFromBus(QStringLiteral("plain-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("plain-client"));
}

TEST(NotificationManager, FallsBackToTheTrayWhenNoServiceAnswers)
{
    class Refusing : public DesktopNotifier
    {
    public:
        QCoro::Task<bool> post(DesktopNotificationRequest) override { co_return false; }
    };
    QStringList tray;
    NotificationManager manager(std::make_shared<Refusing>(), [&](const QString &t, const QString &b) {
        tray << t << b;
        return true;
    });
    EXPECT_TRUE(
        vantrel::test::runTask(manager.send(QStringLiteral("Node connected"), QStringLiteral("x"))).value_or(false));
    EXPECT_EQ(tray, QStringList({ QStringLiteral("Node connected"), QStringLiteral("x") }));
    NotificationManager none(std::make_shared<Refusing>(), nullptr);
    EXPECT_FALSE(vantrel::test::runTask(none.send(QStringLiteral("a"), QStringLiteral("b"))).value_or(true));
    EXPECT_EQ(NotificationManager::urgency(NotificationPriority::passive), 0);
    EXPECT_EQ(NotificationManager::urgency(NotificationPriority::active), 1);
}

#include "FreedesktopNotifierTests.moc"
