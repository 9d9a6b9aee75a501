// The development `vantrel` tool, run as a real child process in an isolated home, with the
// direct service manager (there is no systemd user manager in tests).

#include "GatewayUnit.h"

#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/ShellExecutor.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runTask;

#ifdef VANTREL_DEV_TOOL_PATH

namespace {

struct ToolRun
{
    ShellExecutor::ShellResult result;
    QJsonObject json;
};

ToolRun runTool(const QStringList &args, QMap<QString, QString> env = {})
{
    env.insert(QStringLiteral("VANTREL_SERVICE_MANAGER"), QStringLiteral("direct"));
    auto result = runTask(ShellExecutor::runDetailed(
                              QStringList { QStringLiteral(VANTREL_DEV_TOOL_PATH) } + args, std::nullopt, env, 20.0),
        25000);
    ToolRun run;
    if (!result)
        return run;
    run.result = *result;
    run.json = QJsonDocument::fromJson(result->stdoutText.toUtf8()).object();
    return run;
}

// A loopback port that was free a moment ago; never the real gateway's.
QString freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return QStringLiteral("0");
    return QString::number(server.serverPort());
}

QString gatewayUnitPath(const test::IsolatedEnvironment &isolated)
{
    return isolated.path(QStringLiteral("home/.config/systemd/user/ai.vantrel.gateway.service"));
}

} // namespace

TEST(DevTool, VersionFitsTheApp)
{
    const ToolRun run = runTool({ QStringLiteral("--version") });
    EXPECT_TRUE(run.result.success);
    EXPECT_EQ(run.result.stdoutText.trimmed(), QStringLiteral(VANTREL_PROJECT_VERSION));
    EXPECT_TRUE(Semver::parse(run.result.stdoutText).has_value());
}

TEST(DevTool, InstallStatusUninstall)
{
    test::IsolatedEnvironment isolated;
    const QMap<QString, QString> env { { QStringLiteral("VANTREL_GATEWAY_TOKEN"),
        QStringLiteral("tok %h $HOME \"q\"") } };

    ToolRun status = runTool(
        { QStringLiteral("gateway"), QStringLiteral("status"), QStringLiteral("--json"), QStringLiteral("--no-probe") },
        env);
    EXPECT_TRUE(status.result.success);
    EXPECT_EQ(status.json.value(QStringLiteral("ok")), true);
    EXPECT_EQ(status.json.value(QStringLiteral("service")).toObject().value(QStringLiteral("loaded")), false);

    const QString port = freePort();
    const ToolRun install = runTool(
        { QStringLiteral("gateway"), QStringLiteral("install"), QStringLiteral("--force"), QStringLiteral("--port"),
            port, QStringLiteral("--runtime"), QStringLiteral("node"), QStringLiteral("--json") },
        env);
    EXPECT_EQ(install.json.value(QStringLiteral("ok")), true)
        << install.result.stdoutText.toStdString() << install.result.stderrText.toStdString();
    const QString unitPath = gatewayUnitPath(isolated);
    ASSERT_TRUE(QFileInfo::exists(unitPath));
    EXPECT_EQ(QFileInfo(unitPath).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QFile file(unitPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto unit = devtool::GatewayUnit::parse(file.readAll());
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->execStart,
        (QStringList { QStringLiteral(VANTREL_DEV_TOOL_PATH), QStringLiteral("gateway-daemon"),
            QStringLiteral("--port"), port, QStringLiteral("--bind"), QStringLiteral("loopback") }));
    EXPECT_EQ(unit->environment.value(QStringLiteral("VANTREL_GATEWAY_TOKEN")), env.first());
    EXPECT_EQ(unit->standardOutput, isolated.path(QStringLiteral("logs/vantrel-gateway.log")));

    status = runTool({ QStringLiteral("gateway"), QStringLiteral("status"), QStringLiteral("--json"),
        QStringLiteral("--no-probe") });
    EXPECT_EQ(status.json.value(QStringLiteral("service")).toObject().value(QStringLiteral("loaded")), true);

    const ToolRun uninstall
        = runTool({ QStringLiteral("gateway"), QStringLiteral("uninstall"), QStringLiteral("--json") });
    EXPECT_EQ(uninstall.json.value(QStringLiteral("ok")), true);
    EXPECT_FALSE(QFileInfo::exists(unitPath));
}

TEST(DevTool, RefusalsAreJsonFailures)
{
    test::IsolatedEnvironment isolated;
    const struct
    {
        QStringList args;
        QString error;
    } cases[] = {
        { { QStringLiteral("gateway"), QStringLiteral("restart"), QStringLiteral("--json") },
            QStringLiteral("not installed") },
        { { QStringLiteral("gateway"), QStringLiteral("install"), QStringLiteral("--port"), QStringLiteral("70000"),
              QStringLiteral("--json") },
            QStringLiteral("invalid --port") },
        { { QStringLiteral("frobnicate"), QStringLiteral("--json") }, QStringLiteral("unknown command") },
    };
    for (const auto &c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_FALSE(run.result.success) << c.args.join(u' ').toStdString();
        EXPECT_EQ(run.json.value(QStringLiteral("ok")), false);
        EXPECT_TRUE(run.json.value(QStringLiteral("error")).toString().contains(c.error))
            << run.result.stdoutText.toStdString();
    }
}

TEST(DevTool, NodeServiceNotLoaded)
{
    test::IsolatedEnvironment isolated;
    for (const QString &verb : { QStringLiteral("start"), QStringLiteral("stop") }) {
        const ToolRun run
            = runTool({ QStringLiteral("service"), QStringLiteral("node"), verb, QStringLiteral("--json") });
        EXPECT_TRUE(run.result.success);
        EXPECT_EQ(run.json.value(QStringLiteral("ok")), true);
        EXPECT_EQ(run.json.value(QStringLiteral("result")), QStringLiteral("not-loaded"));
        EXPECT_FALSE(run.json.value(QStringLiteral("hints")).toArray().isEmpty());
    }
}

#endif

TEST(DevToolUnit, RoundTripKeepsOddCharacters)
{
    devtool::GatewayUnit unit;
    unit.description = QStringLiteral("Vantrel gateway");
    unit.execStart = { QStringLiteral("/opt/my tools/vantrel"), QStringLiteral("gateway-daemon"),
        QStringLiteral("100%"), QStringLiteral("$HOME"), QStringLiteral("a\"b\\c"), QString() };
    unit.environment = { { QStringLiteral("VANTREL_GATEWAY_TOKEN"), QStringLiteral("s3cr%t $x \"y\"") } };
    unit.standardOutput = QStringLiteral("/tmp/x/vantrel-gateway.log");
    unit.standardError = unit.standardOutput;
    const QByteArray text = unit.render();
    EXPECT_TRUE(text.contains("ExecStart=\"/opt/my tools/vantrel\" \"gateway-daemon\" \"100%%\" \"$$HOME\""));
    const auto parsed = devtool::GatewayUnit::parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->execStart, unit.execStart);
    EXPECT_EQ(parsed->environment, unit.environment);
    EXPECT_EQ(parsed->standardOutput, unit.standardOutput);
    EXPECT_FALSE(devtool::GatewayUnit::parse("[Service]\nType=simple\n"));
}

#if defined(VANTREL_DEV_TOOL_PATH) && defined(VANTREL_HAVE_DEVGATEWAY)
#include "Vantrel/Gateway/PortGuardian.h"

#include <signal.h>

TEST(DevTool, InstalledGatewayRunsAndUninstallStopsIt)
{
    test::IsolatedEnvironment isolated;
    const QString port = freePort();

    const ToolRun install = runTool(
        { QStringLiteral("gateway"), QStringLiteral("install"), QStringLiteral("--force"), QStringLiteral("--port"),
            port, QStringLiteral("--runtime"), QStringLiteral("node"), QStringLiteral("--json") });
    ASSERT_EQ(install.json.value(QStringLiteral("ok")), true) << install.result.stdoutText.toStdString();
    const qint64 pid
        = qint64(install.json.value(QStringLiteral("service")).toObject().value(QStringLiteral("pid")).toDouble());
    ASSERT_GT(pid, 0);

    QStringList log;
    PortGuardian::Options options;
    options.recordsPath = isolated.path(QStringLiteral("port-guard.json"));
    options.gatewayPort = [&] { return port.toInt(); };
    options.logTap = [&](LogLevel, const QString &m) { log << m; };
    PortGuardian guardian(options);
    bool greeted = false;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            greeted = runTask(guardian.probeGatewayChallenge(port.toInt(), 1.0)).value_or(false);
            return greeted;
        },
        10000));

    const ToolRun status = runTool({ QStringLiteral("gateway"), QStringLiteral("status"), QStringLiteral("--json") });
    EXPECT_EQ(status.json.value(QStringLiteral("service")).toObject().value(QStringLiteral("running")), true);
    EXPECT_EQ(status.json.value(QStringLiteral("probe")).toObject().value(QStringLiteral("reachable")), true);

    // The local sweep recognises the foreground gateway by its command line.
    ASSERT_TRUE(test::runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_TRUE(log.join(u'|').contains(QStringLiteral("already served by expected vantrel")))
        << log.join(u'|').toStdString();

    const ToolRun uninstall
        = runTool({ QStringLiteral("gateway"), QStringLiteral("uninstall"), QStringLiteral("--json") });
    EXPECT_EQ(uninstall.json.value(QStringLiteral("ok")), true);
    EXPECT_TRUE(test::waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 10000));
    if (::kill(pid_t(pid), 0) == 0)
        ::kill(pid_t(pid), SIGKILL);
}
#endif

#include "SystemdServiceManager.h"
#include "Vantrel/Platform/FakeProcessRunner.h"

TEST(DevToolSystemd, CommandsAndStateThroughSystemctl)
{
    QStringList calls;
    FakeProcessRunner runner([&](const ProcessSpec &spec) {
        calls << spec.arguments.join(u' ');
        EXPECT_EQ(spec.program, QStringLiteral("/usr/bin/systemctl"));
        EXPECT_TRUE(spec.timeout && *spec.timeout <= std::chrono::milliseconds(10000));
        if (spec.arguments.contains(QStringLiteral("show")))
            return FakeProcessRunner::exited(0, "LoadState=loaded\nActiveState=active\nMainPID=4321\n");
        return FakeProcessRunner::exited(0);
    });
    devtool::SystemdServiceManager manager(runner, QStringLiteral("/usr/bin/systemctl"));
    const QString label = QStringLiteral("ai.vantrel.gateway");
    const auto started = runTask(manager.enableAndStart(label, QString()));
    ASSERT_TRUE(started);
    EXPECT_FALSE(started->has_value());
    EXPECT_EQ(calls,
        (QStringList { QStringLiteral("--user --no-pager daemon-reload"),
            QStringLiteral("--user --no-pager enable --now ai.vantrel.gateway.service"),
            QStringLiteral("--user --no-pager restart ai.vantrel.gateway.service") }));
    const auto state = runTask(manager.state(label, QString()));
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->loaded);
    EXPECT_TRUE(state->active);
    EXPECT_EQ(state->pid, 4321);
}

TEST(DevToolSystemd, HungOrFailingSystemctlIsAFailureText)
{
    FakeProcessRunner hung([](const ProcessSpec &) { return FakeProcessRunner::timedOut(); });
    devtool::SystemdServiceManager manager(hung, QStringLiteral("/usr/bin/systemctl"));
    const auto failure = runTask(manager.restart(QStringLiteral("ai.vantrel.gateway"), QString()));
    ASSERT_TRUE(failure && *failure);
    EXPECT_TRUE((*failure)->contains(QStringLiteral("did not finish within 10 s")));

    FakeProcessRunner refusing(
        [](const ProcessSpec &) { return FakeProcessRunner::exited(1, {}, "Unit not found.\n"); });
    devtool::SystemdServiceManager refused(refusing, QStringLiteral("/usr/bin/systemctl"));
    const auto text = runTask(refused.disableAndStop(QStringLiteral("ai.vantrel.gateway"), QString()));
    ASSERT_TRUE(text && *text);
    EXPECT_TRUE((*text)->endsWith(QStringLiteral("failed (exit 1): Unit not found."))) << (*text)->toStdString();
    const auto state = runTask(refused.state(QStringLiteral("ai.vantrel.gateway"), QString()));
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->loaded);
}
