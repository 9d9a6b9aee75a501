// The gateway's service through the command-line tool, with a fake process runner: the
// command lines sent and how the tool's answers are read.

#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/NodeServiceManager.h"
#include "Vantrel/Platform/FakeProcessRunner.h"
#include "Vantrel/Support/JSONObjectExtractionSupport.h"
#include "Vantrel/Support/TextSupport.h"

#include "AsAUser.h"
#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <iostream>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runTask;

namespace {

struct ToolHarness
{
    test::IsolatedEnvironment isolated;
    FakeProcessRunner runner;
    QString tool;
    QVariantMap defaults;

    ToolHarness()
    {
        tool = test::writeScript(
            isolated.path(QStringLiteral("bin")), QStringLiteral("vantrel"), QStringLiteral("exit 0"));
    }
    ToolContext context()
    {
        ToolContext ctx
            = test::makeContext(isolated.path(QStringLiteral("home")), isolated.path(QStringLiteral("bin")), defaults);
        ctx.environment.insert(QStringLiteral("VANTREL_STATE_DIR"), isolated.path(QStringLiteral("state")));
        ctx.environment.insert(QStringLiteral("VANTREL_LOG_DIR"), isolated.path(QStringLiteral("logs")));
        ctx.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), isolated.path(QStringLiteral("config")));
        ctx.runner = &runner;
        return ctx;
    }
    // The tool's arguments of the last run (after /usr/bin/env -- <tool>).
    QStringList lastArguments() const
    {
        if (runner.calls().empty())
            return {};
        QStringList args = runner.calls().back().arguments;
        while (!args.isEmpty() && args.first() != tool)
            args.removeFirst();
        if (!args.isEmpty())
            args.removeFirst();
        return args;
    }
};

} // namespace

TEST(GatewayLaunchAgentManager, InstallAndUninstallCommandLines)
{
    ToolHarness h;
    h.runner.setHandler([](const ProcessSpec &) { return FakeProcessRunner::exited(0, "{\"ok\":true}\n"); });
    EXPECT_EQ(runTask(GatewayLaunchAgentManager::set(h.context(), true, QStringLiteral("/opt/app"), 40404)),
        std::optional<std::optional<QString>>(std::in_place, std::nullopt));
    EXPECT_EQ(h.lastArguments(),
        (QStringList { QStringLiteral("gateway"), QStringLiteral("install"), QStringLiteral("--force"),
            QStringLiteral("--port"), QStringLiteral("40404"), QStringLiteral("--runtime"), QStringLiteral("node"),
            QStringLiteral("--json") }));
    const ProcessSpec &spec = h.runner.calls().back();
    EXPECT_TRUE(
        spec.environment.value(QStringLiteral("PATH")).split(u':').contains(h.isolated.path(QStringLiteral("bin"))));
    ASSERT_TRUE(runTask(GatewayLaunchAgentManager::set(h.context(), false, QString(), 40404)));
    EXPECT_EQ(h.lastArguments(),
        (QStringList { QStringLiteral("gateway"), QStringLiteral("uninstall"), QStringLiteral("--json") }));
}

TEST(GatewayLaunchAgentManager, AnswersDecideTheOutcome)
{
    const struct
    {
        ProcessOutcome outcome;
        std::optional<QString> failure;
    } cases[] = {
        { FakeProcessRunner::exited(0, "noise\n{\"ok\":false,\"error\":\"E\",\"message\":\"M\"}\nmore\n"),
            QStringLiteral("E") },
        { FakeProcessRunner::exited(0, {}, "{\"ok\":false,\"message\":\"only on stderr\"}"),
            QStringLiteral("only on stderr") },
        { FakeProcessRunner::exited(1, "{\"ok\":true}"), std::nullopt },
        { FakeProcessRunner::exited(3), QStringLiteral("Gateway daemon command failed") },
        { FakeProcessRunner::exited(1, {}, "warming up\n  the   unit   failed  \n\n"),
            QStringLiteral("the unit failed") },
        // Two objects on stdout are no answer; stderr has none either: the exit status decides.
        { FakeProcessRunner::exited(0, "{\"ok\":false}\n{\"ok\":false}\n"), std::nullopt },
        { FakeProcessRunner::timedOut(), QStringLiteral("Gateway daemon command failed") },
    };
    for (const auto &c : cases) {
        ToolHarness h;
        h.runner.setHandler([&](const ProcessSpec &) { return c.outcome; });
        const auto result = runTask(GatewayLaunchAgentManager::set(h.context(), true, QString(), 1));
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.failure) << result->value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(GatewayLaunchAgentManager, NoProcessWhenMarkedOrRemote)
{
    {
        ToolHarness h;
        ASSERT_FALSE(GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(h.context(), true));
        ASSERT_FALSE(GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(h.context(), true)); // again: fine
        EXPECT_TRUE(QFileInfo::exists(GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(h.context())));
        EXPECT_EQ(runTask(GatewayLaunchAgentManager::set(h.context(), true, QString(), 1)),
            std::optional<std::optional<QString>>(std::in_place, std::nullopt));
        EXPECT_TRUE(h.runner.calls().empty());

        EXPECT_FALSE(
            GatewayLaunchAgentManager::repairDisableMarkerIfNeeded(h.context(), { QStringLiteral("--attach-only") }));
        EXPECT_TRUE(QFileInfo::exists(GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(h.context())));
        EXPECT_FALSE(
            GatewayLaunchAgentManager::repairDisableMarkerIfNeeded(h.context(), { QStringLiteral("Vantrel") }));
        EXPECT_FALSE(QFileInfo::exists(GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(h.context())));
    }
    {
        ToolHarness h;
        h.defaults.insert(QStringLiteral("vantrel.connectionMode"), QStringLiteral("remote"));
        ASSERT_TRUE(runTask(GatewayLaunchAgentManager::set(h.context(), true, QString(), 1)));
        ASSERT_TRUE(runTask(GatewayLaunchAgentManager::set(h.context(), false, QString(), 1)));
        EXPECT_TRUE(h.runner.calls().empty());
    }
}

// The attach-only marker in a state folder the app may not write is an error, not a success
// that leaves no marker (and a gateway installed after all).
TEST(GatewayLaunchAgentManager, AMarkerThatCannotBeMadeIsAnError)
{
    // The owner of a folder may always make it writable again: the folder is someone else's,
    // which only root can arrange.
    if (::geteuid() != 0) {
        std::cout << "unwritable state folder: not checked: only root can give a folder to another user\n";
        return;
    }
    ToolHarness h;
    const QString state = h.isolated.path(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkpath(state));
    ASSERT_EQ(::chown(QFile::encodeName(state).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0755), 0);
    std::optional<QString> error;
    ASSERT_TRUE(
        test::asAUser([&] { error = GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(h.context(), true); }));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(state)) << error->toStdString();
    EXPECT_FALSE(QFileInfo::exists(GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(h.context())));
}

TEST(GatewayLaunchAgentManager, ReadDaemonLoaded)
{
    const struct
    {
        QByteArray out;
        std::optional<bool> loaded;
    } cases[] = {
        { "{\"ok\":true,\"service\":{\"loaded\":true}}", true },
        { "{\"ok\":true,\"service\":{\"loaded\":false}}", false },
        { "{\"ok\":true,\"service\":{\"loaded\":\"true\"}}", std::nullopt },
        { "{\"ok\":true}", std::nullopt },
        { "{\"ok\":false,\"service\":{\"loaded\":true}}", std::nullopt },
    };
    for (const auto &c : cases) {
        ToolHarness h;
        h.runner.setHandler([&](const ProcessSpec &) { return FakeProcessRunner::exited(0, c.out); });
        EXPECT_EQ(runTask(GatewayLaunchAgentManager::readDaemonLoaded(h.context())),
            std::optional<std::optional<bool>>(std::in_place, c.loaded))
            << c.out.data();
        EXPECT_EQ(h.lastArguments(),
            (QStringList { QStringLiteral("gateway"), QStringLiteral("status"), QStringLiteral("--json"),
                QStringLiteral("--no-probe") }));
    }
}

TEST(GatewayLaunchAgentManager, LogPathFromTheUnitElseTheDefault)
{
    ToolHarness h;
    const QString fallback = GatewayLaunchAgentManager::launchdGatewayLogPath(h.context());
    EXPECT_EQ(fallback, h.isolated.path(QStringLiteral("logs/vantrel-gateway.log")));
    EXPECT_TRUE(QFileInfo(h.isolated.path(QStringLiteral("logs"))).isDir());
    test::writeFile(GatewayLaunchAgentManager::unitPath(h.context()),
        "[Unit]\nDescription=x\n[Service]\nExecStart=\"/bin/vantrel\" \"gateway-daemon\"\n"
        "StandardOutput=append:   \nStandardError=append:/var/tmp/gw.err\n");
    EXPECT_EQ(GatewayLaunchAgentManager::launchdGatewayLogPath(h.context()), QStringLiteral("/var/tmp/gw.err"));
}

TEST(NodeServiceManager, AnswersBecomeOneErrorText)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    const struct
    {
        bool start;
        ProcessOutcome outcome;
        std::optional<QString> error;
    } cases[] = {
        { true, FakeProcessRunner::exited(1, "{\"ok\":false,\"error\":\"E \",\"message\":\"M\",\"hints\":[\"h\"]}"),
            QStringLiteral("E ") },
        { true, FakeProcessRunner::exited(1, "  plain   failure line  \n"), QStringLiteral("plain failure line") },
        { true,
            FakeProcessRunner::exited(
                0, "{\"ok\":true,\"result\":\"not-loaded\",\"message\":\" Not here \",\"hints\":[\"a\",\"b\",\"c\"]}"),
            QStringLiteral("Not here (a") + dot + QStringLiteral("b)") },
        { true, FakeProcessRunner::exited(0, "{\"ok\":true,\"result\":\"not-loaded\"}"),
            QStringLiteral("Node service not loaded.") },
        { true, FakeProcessRunner::exited(0, "{\"ok\":true,\"result\":\"not-loaded\",\"hints\":[\"one\"]}"),
            QStringLiteral("Node service not loaded. (one)") },
        { true, FakeProcessRunner::exited(0, "{\"ok\":true,\"result\":\"not-loaded\",\"hints\":[\"one\",2]}"),
            QStringLiteral("Node service not loaded.") },
        { false, FakeProcessRunner::exited(0, "{\"ok\":true,\"result\":\"not-loaded\"}"), std::nullopt },
        { true, FakeProcessRunner::exited(0, "started\n"), std::nullopt },
        { true, FakeProcessRunner::exited(2), QStringLiteral("Node service command failed") },
    };
    for (const auto &c : cases) {
        ToolHarness h;
        h.runner.setHandler([&](const ProcessSpec &) { return c.outcome; });
        const auto error
            = runTask(c.start ? NodeServiceManager::start(h.context()) : NodeServiceManager::stop(h.context()));
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.error) << error->value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(h.lastArguments(),
            (QStringList { QStringLiteral("service"), QStringLiteral("node"),
                c.start ? QStringLiteral("start") : QStringLiteral("stop"), QStringLiteral("--json") }));
    }
}

TEST(ToolOutputReading, ExtractAndSummarize)
{
    EXPECT_FALSE(JSONObjectExtractionSupport::extract(QStringLiteral("} {")));
    EXPECT_FALSE(JSONObjectExtractionSupport::extract(QStringLiteral("[1]")));
    EXPECT_EQ(JSONObjectExtractionSupport::extract(QStringLiteral("x {\"a\":1} y"))->text, QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(TextSummarySupport::summarizeLastLine(QStringLiteral("a\n b   c \n \n"), 200), QStringLiteral("b c"));
    EXPECT_EQ(
        TextSummarySupport::summarizeLastLine(QStringLiteral("abcdef"), 4), QStringLiteral("abc") + QChar(0x2026));
    EXPECT_FALSE(TextSummarySupport::summarizeLastLine(QStringLiteral(" \n\t\n"), 10));
}
