#include "Vantrel/Platform/SingleInstance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>

using namespace vantrel;
using vantrel::test::waitUntil;

TEST(SingleInstance, SecondStartForwardsItsArguments)
{
    vantrel::test::IsolatedEnvironment env;
    const QString path = env.path(QStringLiteral("instance.sock"));
    SingleInstance first(path);
    ASSERT_EQ(first.start({ QStringLiteral("Vantrel") }), SingleInstance::Outcome::primary);
    EXPECT_EQ(
        QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
        QFile::Permissions());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    SingleInstance second(path);
    const QStringList arguments
        = { QStringLiteral("Vantrel"), QStringLiteral("vantrel://agent?message=h%C3%A9"), QStringLiteral("--chat") };
    EXPECT_EQ(second.start(arguments), SingleInstance::Outcome::forwarded);
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(), arguments);
}

TEST(SingleInstance, AStaleSocketFileIsReplacedAndGarbageIsDropped)
{
    vantrel::test::IsolatedEnvironment env;
    const QString path = env.path(QStringLiteral("stale.sock"));
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(path);
    ASSERT_EQ(instance.start({}), SingleInstance::Outcome::primary);
    QSignalSpy received(&instance, &SingleInstance::argumentsReceived);
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("{not json}\n");
    socket.flush();
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(received.count(), 0);
}
