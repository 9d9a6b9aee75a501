// The Debug tab's maintenance operations: kills and the relaunch against real child processes,
// the gateway log path in a private log folder, the debug voice message against the
// development gateway, and the order of the link restarts over a recording link.
#include "Vantrel/Debug/DebugActions.h"

#include "../StatusItem/DevGatewayFixture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::StringLiterals;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

// A child that lives until the test ends it.
class Sleeper
{
public:
    Sleeper()
    {
        m_process.start(u"/bin/sleep"_s, { u"60"_s });
        m_process.waitForStarted(5000);
    }
    ~Sleeper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    bool endsWithin(int ms)
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, ms);
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace

// ---- kill ----

TEST(DebugActionsKill, TermEndsARealChild)
{
    Sleeper child;
    ASSERT_TRUE(child.running());
    const auto result = runTask(DebugActions::killProcess(child.pid()));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->text().toStdString();
    EXPECT_TRUE(child.endsWithin(5000));
    EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit); // ended by a signal
}

TEST(DebugActionsKill, RefusesPidsThatMustNeverBeSignalled)
{
    Sleeper child;
    ASSERT_TRUE(child.running());
    // The child stands in for this process: refused like the app's own pid would be.
    DebugActions::KillOptions asIfOwn;
    asIfOwn.ownPid = child.pid();
    const std::pair<qint64, DebugActions::KillOptions> cases[] = { { 0, {} }, { 1, {} }, { -1, {} }, { -4242, {} },
        { QCoreApplication::applicationPid(), {} }, { child.pid(), asIfOwn } };
    for (const auto &[pid, options] : cases) {
        const auto result = runTask(DebugActions::killProcess(pid, options));
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok()) << pid;
        EXPECT_EQ(result->text(), u"invalid pid"_s) << pid;
    }
    EXPECT_TRUE(child.running());
}

TEST(DebugActionsKill, AGonePidReportsTheForcedKillsError)
{
    QProcess gone;
    gone.start(u"/bin/true"_s, {});
    ASSERT_TRUE(gone.waitForFinished(5000));
    // A pid that no longer exists (reaped above): both kill commands exit with status 1.
    const qint64 pid = gone.processId() > 0 ? gone.processId() : 999999;
    const auto result = runTask(DebugActions::killProcess(pid > 1 ? pid : 999999));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_TRUE(result->text().startsWith(u"exit "_s)) << result->text().toStdString();
}

// ---- relaunch ----

TEST(DebugActionsRelaunch, WaitsForTheOldProcessAndTakesNoTextIntoTheScript)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An "app" whose path would run a command if it were put into the script.
    const QString appPath = dir.filePath(u"my app;$(touch injected)"_s);
    const QString marker = dir.filePath(u"started"_s);
    {
        QFile app(appPath);
        ASSERT_TRUE(app.open(QIODevice::WriteOnly));
        app.write(QByteArray("#!/bin/sh\ntouch '") + marker.toUtf8() + "'\n");
        app.close();
        app.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Sleeper old;
    ASSERT_TRUE(old.running());
    QStringList command = DebugActions::relaunchCommand(appPath, old.pid());
    ASSERT_EQ(command.size(), 6);
    EXPECT_EQ(command.at(0), u"/bin/sh"_s);
    EXPECT_EQ(command.at(1), u"-c"_s);
    EXPECT_FALSE(command.at(2).contains(appPath));
    EXPECT_EQ(command.at(3), u"_"_s);
    EXPECT_EQ(command.at(4), appPath);
    EXPECT_EQ(command.at(5), QString::number(old.pid()));

    QProcess relauncher;
    relauncher.setWorkingDirectory(dir.path());
    const QString program = command.takeFirst();
    relauncher.start(program, command);
    ASSERT_TRUE(relauncher.waitForStarted(5000));
    // While the old instance lives the shell keeps waiting.
    EXPECT_EQ(relauncher.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(marker));
    old.process().kill();
    ASSERT_TRUE(old.endsWithin(5000));
    ASSERT_TRUE(waitUntil([&] { return relauncher.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(relauncher.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"injected"_s)));
}

TEST(DebugActionsRelaunch, QuitsEvenWhenTheShellCannotStart)
{
    QStringList started;
    int quits = 0;
    DebugActions::RestartHooks hooks;
    hooks.appPath = u"/opt/Vantrel/bin/Vantrel"_s;
    hooks.pid = 4242;
    hooks.startDetached = [&](const QStringList &command) {
        started = command;
        return false;
    };
    hooks.quit = [&] { ++quits; };
    DebugActions::restartApp(hooks);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(started, DebugActions::relaunchCommand(u"/opt/Vantrel/bin/Vantrel"_s, 4242));
}

// ---- log file ----

TEST(DebugActionsLog, FallsBackToTheStdoutLogAndAlertsWhenItIsMissing)
{
    test::IsolatedEnvironment isolated;
    const QString logDir = isolated.path(u"logs/gateway"_s);
    qputenv("VANTREL_LOG_DIR", logDir.toUtf8());
    const QString fallback = QDir(logDir).filePath(u"vantrel-stdout.log"_s);
    EXPECT_EQ(DebugActions::pinoLogPath(), fallback);
    EXPECT_TRUE(QFileInfo(logDir).isDir());

    QStringList revealed;
    QList<QPair<QString, QString>> alerts;
    const auto reveal = [&](QString path) { revealed << path; };
    const auto alert = [&](QString title, QString text) { alerts.append({ title, text }); };
    DebugActions::openLog(reveal, alert);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().first, u"Log file not found"_s);
    EXPECT_EQ(alerts.first().second, fallback);
    EXPECT_TRUE(revealed.isEmpty());

    QFile log(QDir(logDir).filePath(u"vantrel-gateway.log"_s));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("{}\n");
    log.close();
    EXPECT_EQ(DebugActions::pinoLogPath(), log.fileName());
    DebugActions::openLog(reveal, alert);
    EXPECT_EQ(revealed, QStringList { log.fileName() });
    EXPECT_EQ(alerts.size(), 1);
}

// ---- debug voice ----

class DebugVoice : public test::DevGatewayFixture
{
};

TEST_F(DebugVoice, SendsTheFixedPromptToTheMainSessionWithoutDelivery)
{
    GatewayConnection *c = connection.get();
    const auto send = [c](GatewayAgentInvocation call) { return c->sendAgent(std::move(call)); };
    const auto result = runTask(DebugActions::sendDebugVoice(send));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->text().toStdString();
    EXPECT_EQ(result->text(), u"Sent. Await reply."_s);
    ASSERT_EQ(requestsOf(u"agent"_s), 1);
    const protocol::AnyCodable params = lastParams(u"agent"_s);
    const QString message = params.find(u"message"_s)->asString();
    EXPECT_TRUE(message.startsWith(u"User talked via voice recognition on "_s)) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QString::fromUtf8(DebugActions::debugVoiceText))) << message.toStdString();
    EXPECT_EQ(params.find(u"thinking"_s)->asString(), u"low"_s);
    EXPECT_EQ(params.find(u"channel"_s)->asString(), u"webchat"_s);
    EXPECT_TRUE(params.find(u"sessionKey"_s)->asString().endsWith(u"main"_s));
    const protocol::AnyCodable *deliver = params.find(u"deliver"_s);
    EXPECT_TRUE(!deliver || (deliver->isBool() && !deliver->asBool()));
}

TEST_F(DebugVoice, AFailureIsTrimmedBehindSendFailed)
{
    GatewayConnection *c = connection.get();
    gateway->failNextRequests(u"agent"_s, 1);
    const auto send = [c](GatewayAgentInvocation call) { return c->sendAgent(std::move(call)); };
    const auto result = runTask(DebugActions::sendDebugVoice(send));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_TRUE(result->text().startsWith(u"Send failed: "_s)) << result->text().toStdString();
    EXPECT_GT(result->text().size(), QStringLiteral("Send failed: ").size());

    // Whitespace only: nothing after the prefix.
    const auto blank = [](GatewayAgentInvocation) -> QCoro::Task<GatewayAgentResult> {
        co_return GatewayAgentResult { false, u" \n\t "_s };
    };
    const auto blankResult = runTask(DebugActions::sendDebugVoice(blank));
    ASSERT_TRUE(blankResult);
    EXPECT_EQ(blankResult->text(), u"Send failed: "_s);
}

// ---- link restarts ----

namespace {

// The shared gateway connection, control channel and SSH tunnel are process-wide; the order of
// the restart's steps is checked over this recording stand-in for them.
class RecordingLink : public DebugGatewayLink
{
public:
    ConnectionMode mode = ConnectionMode::local;
    RemoteTransport transport = RemoteTransport::ssh;
    CommandResolver::RemoteSettings settings;
    bool tunnelFails = false;
    QStringList steps;

    ConnectionMode connectionMode() override { return mode; }
    RemoteTransport remoteTransport() override { return transport; }
    CommandResolver::RemoteSettings connectionSettings() override
    {
        steps << u"settings"_s;
        return settings;
    }
    void stopLocalGateway() override { steps << u"stopLocal"_s; }
    void activateLocalGateway() override { steps << u"activateLocal"_s; }
    QCoro::Task<void> shutdownConnection() override
    {
        steps << u"shutdown"_s;
        co_return;
    }
    QCoro::Task<void> disconnectControlChannel() override
    {
        steps << u"disconnect"_s;
        co_return;
    }
    QCoro::Task<void> configureControlChannel() override
    {
        steps << u"configure"_s;
        co_return;
    }
    QCoro::Task<void> configureRemoteControlChannel(QString target, QString identity) override
    {
        steps << u"configureRemote "_s + target + u" "_s + identity;
        co_return;
    }
    QCoro::Task<void> stopTunnel() override
    {
        steps << u"stopTunnel"_s;
        co_return;
    }
    QCoro::Task<void> ensureTunnel() override
    {
        steps << u"ensureTunnel"_s;
        if (tunnelFails)
            throw std::runtime_error("ssh: connect to host gw.example port 22: Connection refused");
        co_return;
    }
    QCoro::Task<void> refreshHealth() override
    {
        steps << u"health"_s;
        co_return;
    }
};

} // namespace

TEST(DebugActionsRestart, EachModeTakesItsOwnSteps)
{
    struct Case
    {
        ConnectionMode mode;
        RemoteTransport transport;
        bool tunnelFails;
        QStringList steps;
    };
    const Case cases[] = {
        { ConnectionMode::unconfigured, RemoteTransport::ssh, false, { u"shutdown"_s, u"disconnect"_s } },
        { ConnectionMode::local, RemoteTransport::ssh, false,
            { u"stopLocal"_s, u"shutdown"_s, u"activateLocal"_s, u"configure"_s, u"health"_s } },
        // No tunnel exists in cloud mode or over the direct transport.
        { ConnectionMode::cloud, RemoteTransport::ssh, false, { u"shutdown"_s, u"configure"_s, u"health"_s } },
        { ConnectionMode::remote, RemoteTransport::direct, false, { u"shutdown"_s, u"configure"_s, u"health"_s } },
        { ConnectionMode::remote, RemoteTransport::ssh, false,
            { u"stopTunnel"_s, u"shutdown"_s, u"ensureTunnel"_s, u"settings"_s,
                u"configureRemote me@gw ~/.ssh/id"_s } },
        { ConnectionMode::remote, RemoteTransport::ssh, true,
            { u"stopTunnel"_s, u"shutdown"_s, u"ensureTunnel"_s, u"health"_s } },
    };
    for (const Case &c : cases) {
        auto link = std::make_shared<RecordingLink>();
        link->mode = c.mode;
        link->transport = c.transport;
        link->tunnelFails = c.tunnelFails;
        link->settings.mode = c.mode;
        link->settings.target = u"me@gw"_s;
        link->settings.identity = u"~/.ssh/id"_s;
        ASSERT_TRUE(runVoidTask(DebugActions::restartGatewayNow(link, std::chrono::milliseconds(1))));
        EXPECT_EQ(link->steps, c.steps) << rawValue(c.mode).toStdString() << " "
                                        << link->steps.join(u',').toStdString();
    }
}

TEST(DebugActionsTunnel, ResetsOnlyInRemoteModeAndPassesErrorsOn)
{
    auto cloud = std::make_shared<RecordingLink>();
    cloud->settings.mode = ConnectionMode::cloud;
    auto result = runTask(DebugActions::resetGatewayTunnel(cloud));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text(), u"Remote mode is not enabled."_s);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(cloud->steps, QStringList { u"settings"_s });

    auto remote = std::make_shared<RecordingLink>();
    remote->settings.mode = ConnectionMode::remote;
    remote->settings.target = u"me@gw"_s;
    result = runTask(DebugActions::resetGatewayTunnel(remote));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok());
    EXPECT_EQ(result->text(), u"SSH tunnel reset."_s);
    EXPECT_EQ(remote->steps,
        (QStringList { u"settings"_s, u"stopTunnel"_s, u"shutdown"_s, u"ensureTunnel"_s, u"settings"_s,
            u"configureRemote me@gw "_s, u"health"_s }));

    auto broken = std::make_shared<RecordingLink>();
    broken->settings.mode = ConnectionMode::remote;
    broken->tunnelFails = true;
    result = runTask(DebugActions::resetGatewayTunnel(broken));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->text(), u"ssh: connect to host gw.example port 22: Connection refused"_s);
    EXPECT_EQ(broken->steps.constLast(), u"health"_s);
}
