// The Debug tab's desktop layers on a private session bus: the test notification reaches a
// stand-in notification server, and revealing a file reaches a stand-in file manager (or, with
// none on the bus, opens the file's folder).
#include "Vantrel/Debug/DebugActions.h"
#include "Vantrel/Platform/FileRevealer.h"
#include "Vantrel/Platform/FreedesktopNotifier.h"
#include "Vantrel/Shell/NotificationManager.h"

#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "StandInNotificationServer.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::StringLiterals;

namespace {

class StandInFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        shown << uris;
        startupIds << startupId;
    }
};

} // namespace

TEST(DebugDesktop, TestNotificationReachesTheNotificationServer)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, u"debug-notify-server"_s);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, u"debug-notify-client"_s);
    vantrel::test::StandInNotificationServer notifications;
    ASSERT_TRUE(
        server.registerObject(u"/org/freedesktop/Notifications"_s, &notifications, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(u"org.freedesktop.Notifications"_s));
    int trayMessages = 0;
    auto manager = std::make_shared<NotificationManager>(std::make_shared<FreedesktopNotifier>(client),
        [&](const QString &, const QString &) { return ++trayMessages > 0; });
    ASSERT_TRUE(test::runVoidTask(DebugActions::sendTestNotification(manager)));
    EXPECT_EQ(notifications.summariesAndBodies(), QStringList { u"Vantrel|Test notification"_s });
    EXPECT_EQ(trayMessages, 0);
    QDBusConnection::disconnectFromBus(u"debug-notify-server"_s);
    QDBusConnection::disconnectFromBus(u"debug-notify-client"_s);
}

TEST(DebugDesktop, RevealAsksTheFileManagerElseOpensTheFolder)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QTemporaryDir dir;
    const QString file = dir.filePath(u"vantrel gateway.log"_s);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, u"debug-reveal-client"_s);
    QList<QUrl> opened;
    FileRevealer::Options options;
    options.bus = client;
    options.openUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };

    // No file manager on the bus: the folder is opened instead.
    auto shown = test::runTask(FileRevealer::reveal(file, options));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(*shown);
    EXPECT_EQ(opened, QList<QUrl> { QUrl::fromLocalFile(dir.path()) });

    QDBusConnection server = QDBusConnection::connectToBus(bus.address, u"debug-reveal-server"_s);
    StandInFileManager manager;
    ASSERT_TRUE(server.registerObject(u"/org/freedesktop/FileManager1"_s, &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(u"org.freedesktop.FileManager1"_s));
    shown = test::runTask(FileRevealer::reveal(file, options));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(*shown);
    ASSERT_EQ(manager.shown.size(), 1);
    EXPECT_EQ(manager.shown.first(), QStringList { QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) });
    EXPECT_EQ(opened.size(), 1); // no second fallback
    QDBusConnection::disconnectFromBus(u"debug-reveal-server"_s);
    QDBusConnection::disconnectFromBus(u"debug-reveal-client"_s);
}

#include "DebugDesktopTests.moc"
