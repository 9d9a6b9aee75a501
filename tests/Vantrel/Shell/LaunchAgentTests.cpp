// The gateway service's unit read back, and the app's own autostart entry.

#include "Vantrel/Platform/LaunchAgentPlist.h"
#include "Vantrel/Shell/LaunchAgentManager.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(LaunchAgentPlist, ReadsTheUnitTheToolWrites)
{
    const QByteArray unit
        = "[Unit]\nDescription=Vantrel gateway\n\n[Service]\n"
          "ExecStart=\"/opt/my tools/vantrel\" \"gateway-daemon\" \"--port\" \" 18789 \" \"--bind\" \"LAN\" \"100%%\"\n"
          "Environment=\"VANTREL_GATEWAY_TOKEN=  s3cr%%t \\\"q\\\"  \"\n"
          "Environment=\"VANTREL_GATEWAY_PASSWORD=   \"\n"
          "StandardOutput=append:/tmp/x/vantrel-gateway.log\nStandardError=append:/tmp/x/err.log\n";
    const auto snapshot = LaunchAgentPlist::parse(unit);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->programArguments.value(0), QStringLiteral("/opt/my tools/vantrel"));
    EXPECT_EQ(snapshot->programArguments.value(6), QStringLiteral("100%"));
    EXPECT_EQ(snapshot->port, 18789);
    EXPECT_EQ(snapshot->bind, QStringLiteral("lan"));
    EXPECT_EQ(snapshot->token, QStringLiteral("s3cr%t \"q\""));
    EXPECT_FALSE(snapshot->password);
    EXPECT_EQ(snapshot->stdoutPath, QStringLiteral("/tmp/x/vantrel-gateway.log"));
    EXPECT_EQ(snapshot->stderrPath, QStringLiteral("/tmp/x/err.log"));
    EXPECT_EQ(LaunchAgentPlist::parse(unit), snapshot);

    EXPECT_FALSE(LaunchAgentPlist::parse(QByteArray()));
    EXPECT_FALSE(LaunchAgentPlist::parse("{\"ok\":true}"));
    EXPECT_FALSE(LaunchAgentPlist::snapshot(QStringLiteral("/nonexistent/unit.service")));
    // One malformed environment entry empties the environment.
    const auto broken = LaunchAgentPlist::parse("[Service]\nEnvironment=\"VANTREL_GATEWAY_TOKEN=t\" novalue\n");
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->environment.isEmpty());
    EXPECT_FALSE(broken->token);
}

TEST(LaunchAgentPlist, FlagValues)
{
    const auto args = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *a : list)
            out << QString::fromUtf8(a);
        return out;
    };
    const QString port = QStringLiteral("--port");
    EXPECT_FALSE(LaunchAgentPlist::extractFlagInt(args({ "x", "--port" }), port));
    EXPECT_FALSE(LaunchAgentPlist::extractFlagInt(args({ "--port", "abc", "--port", "1" }), port));
    EXPECT_EQ(LaunchAgentPlist::extractFlagInt(args({ "--port", "-5" }), port), -5);
    EXPECT_EQ(LaunchAgentPlist::extractFlagInt(args({ "--port", "+7" }), port), 7);
    EXPECT_FALSE(LaunchAgentPlist::extractFlagInt(args({ "--port", "99999999999999999999" }), port));
}

TEST(LaunchAgentManager, AutostartEntryRoundTrip)
{
    test::IsolatedEnvironment isolated;
    const QString path = LaunchAgentManager::entryPath();
    EXPECT_TRUE(path.startsWith(isolated.root()));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/autostart/com.zelcor.vantrel.desktop")));
    EXPECT_FALSE(LaunchAgentManager::status(path));

    const QString program = QStringLiteral("/opt/Tom & \"Jerry\"/100% $HOME/Vantrel");
    ASSERT_FALSE(LaunchAgentManager::set(true, program, { QStringLiteral("/usr/bin"), QStringLiteral("/bin") }, path));
    EXPECT_TRUE(LaunchAgentManager::status(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(
        "Exec=/usr/bin/env PATH=/usr/bin:/bin \"/opt/Tom & \\\\\"Jerry\\\\\"/100%% \\\\$HOME/Vantrel\"")))
        << text.toStdString();
    // Enabling twice rewrites the entry.
    ASSERT_FALSE(LaunchAgentManager::set(true, program, {}, path));
    EXPECT_TRUE(LaunchAgentManager::status(path));

    ASSERT_FALSE(LaunchAgentManager::set(false, program, {}, path));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(LaunchAgentManager::set(false, program, {}, path)); // a missing entry is no error
}
