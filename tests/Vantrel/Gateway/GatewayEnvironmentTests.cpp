#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Platform/FakeProcessRunner.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using Kind = GatewayEnvironmentKind::Case;
using vantrel::test::runTask;
using vantrel::test::writeScript;

namespace {

// A home with a fake node (new enough) in a folder searched before the system's.
struct FakeMachine
{
    QTemporaryDir home;
    QString bin = QDir::cleanPath(home.path() + QStringLiteral("/.vantrel/bin"));
    ToolContext context;

    FakeMachine()
    {
        writeScript(bin, QStringLiteral("node"), QStringLiteral("echo v22.16.0"));
        context = test::makeContext(home.path(), bin);
        context.appVersion = QStringLiteral("2026.1.5");
    }
    void tool(const QString &body) { writeScript(bin, QStringLiteral("vantrel"), body); }
    GatewayEnvironmentStatus check()
    {
        auto status = runTask(GatewayEnvironment::check(context));
        EXPECT_TRUE(status.has_value());
        return status.value_or(GatewayEnvironmentStatus {});
    }
};

} // namespace

TEST(GatewayEnvironment, PortSources)
{
    const struct
    {
        QString env;
        std::optional<qint64> config;
        std::optional<QVariant> stored;
        int expected;
    } cases[] = {
        { QStringLiteral(" 19000 "), 20000, QVariant(21000), 19000 },
        { QStringLiteral("0"), 20000, QVariant(21000), 20000 },
        { QStringLiteral("abc"), std::nullopt, QVariant(21000), 21000 },
        { QStringLiteral("+19001"), std::nullopt, std::nullopt, 19001 },
        { QStringLiteral("70000"), std::nullopt, std::nullopt, 70000 },
        { QString(), 0, QVariant(QStringLiteral("21001")), 21001 },
        { QString(), std::nullopt, std::nullopt, 18789 },
    };
    for (const auto &c : cases) {
        QVariantMap defaults;
        if (c.stored)
            defaults.insert(QStringLiteral("gatewayPort"), *c.stored);
        auto context = test::makeContext(QDir::tempPath(), QString(), defaults);
        context.environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), c.env);
        const auto config = c.config;
        context.loadConfig = [config]() -> std::optional<protocol::AnyCodable::Object> {
            if (!config)
                return std::nullopt;
            return protocol::AnyCodable::Object { { QStringLiteral("gateway"),
                protocol::AnyCodable(
                    protocol::AnyCodable::Object { { QStringLiteral("port"), protocol::AnyCodable(*config) } }) } };
        };
        EXPECT_EQ(GatewayEnvironment::gatewayPort(context), c.expected) << c.env.toStdString();
    }
}

TEST(GatewayEnvironment, SemverParse)
{
    const struct
    {
        std::optional<QString> text;
        std::optional<Semver> expected;
    } cases[] = {
        { QStringLiteral("v2026.1.5-beta.2"), Semver { 2026, 1, 5 } },
        { QStringLiteral(" 1.2.3+build \n"), Semver { 1, 2, 3 } },
        { QStringLiteral("1.2.3.4"), Semver { 1, 2, 3 } },
        { QStringLiteral("1.2"), std::nullopt },
        { QStringLiteral("a.b.c"), std::nullopt },
        { QString(), std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Semver::parse(c.text), c.expected) << c.text.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(GatewayEnvironment, VersionCompatibility)
{
    const struct
    {
        QString toolVersion;
        Kind kind;
        QString gatewayVersion;
    } cases[] = {
        { QStringLiteral("2026.1.7"), Kind::ok, QStringLiteral("2026.1.7") },
        { QStringLiteral("v2026.1.5-beta.2"), Kind::ok, QStringLiteral("2026.1.5") },
        { QStringLiteral("2026.0.9"), Kind::incompatible, QStringLiteral("2026.0.9") },
        { QStringLiteral("2025.9.9"), Kind::incompatible, QStringLiteral("2025.9.9") },
        { QStringLiteral("2027.0.0"), Kind::incompatible, QStringLiteral("2027.0.0") },
        { QStringLiteral("2026.1"), Kind::ok, QStringLiteral("unknown") },
        { QStringLiteral("garbage \\001 output"), Kind::ok, QStringLiteral("unknown") },
    };
    for (const auto &c : cases) {
        FakeMachine machine;
        machine.tool(QStringLiteral("echo '%1'").arg(c.toolVersion));
        const auto status = machine.check();
        EXPECT_EQ(status.kind.kind, c.kind) << c.toolVersion.toStdString();
        EXPECT_EQ(status.gatewayVersion, c.gatewayVersion) << c.toolVersion.toStdString();
        EXPECT_EQ(status.nodeVersion, QStringLiteral("22.16.0"));
        EXPECT_EQ(status.requiredGateway, QStringLiteral("2026.1.5"));
        if (c.kind == Kind::ok) {
            EXPECT_EQ(status.message,
                QStringLiteral("Node 22.16.0; gateway ") + c.gatewayVersion + QStringLiteral(" (global)"));
        } else {
            EXPECT_EQ(status.kind, GatewayEnvironmentKind::incompatible(c.gatewayVersion, QStringLiteral("2026.1.5")));
            EXPECT_EQ(status.message,
                QStringLiteral("Gateway version ") + c.gatewayVersion
                    + QStringLiteral(" is incompatible with app 2026.1.5;\ninstall or update the global package."));
        }
    }
}

TEST(GatewayEnvironment, HungToolFailsTheCheck)
{
    // The runtime answers; the tool's version query runs out of time (the runner says so,
    // as the real one does after killing it).
    FakeMachine machine;
    machine.tool(QStringLiteral("exit 0"));
    FakeProcessRunner runner([](const ProcessSpec &spec) {
        if (spec.program.endsWith(QStringLiteral("/node")))
            return FakeProcessRunner::exited(0, "v22.16.0\n");
        return FakeProcessRunner::timedOut();
    });
    machine.context.runner = &runner;
    const auto status = machine.check();
    EXPECT_EQ(status.kind.kind, Kind::error);
    EXPECT_TRUE(status.message.contains(QStringLiteral("did not answer --version"))) << status.message.toStdString();
    const auto resolution = runTask(GatewayEnvironment::resolveGatewayCommand(machine.context));
    ASSERT_TRUE(resolution);
    EXPECT_FALSE(resolution->command.has_value());
    for (const ProcessSpec &spec : runner.calls())
        EXPECT_EQ(spec.timeout, machine.context.versionQueryTimeout);
}

TEST(GatewayEnvironment, UnlaunchableToolFallsBackToTheProjectVersion)
{
    FakeMachine machine;
    test::writeFile(machine.bin + QStringLiteral("/vantrel"), "#!/nonexistent/interpreter\n");
    QFile::setPermissions(machine.bin + QStringLiteral("/vantrel"), QFile::ReadOwner | QFile::ExeOwner);
    test::writeFile(machine.home.filePath(QStringLiteral("package.json")), R"({"version": "2026.2.0"})");
    const auto status = machine.check();
    EXPECT_EQ(status.kind.kind, Kind::ok);
    EXPECT_EQ(status.message, QStringLiteral("Node 22.16.0; gateway 2026.2.0 (global)"));
}

TEST(GatewayEnvironment, LocalProjectLabels)
{
    FakeMachine machine;
    const QString project = machine.home.filePath(QStringLiteral("Projects/vantrel"));
    test::writeFile(project + QStringLiteral("/vantrel.mjs"), "// entry");
    test::writeFile(project + QStringLiteral("/package.json"), R"({"version": "2026.1.9"})");
    auto status = machine.check();
    EXPECT_EQ(status.kind.kind, Kind::ok);
    EXPECT_EQ(status.message,
        QStringLiteral("Node 22.16.0; gateway 2026.1.9 (local: ") + project + QStringLiteral("/vantrel.mjs)"));

    const auto resolution = runTask(GatewayEnvironment::resolveGatewayCommand(machine.context));
    ASSERT_TRUE(resolution && resolution->command);
    EXPECT_EQ(*resolution->command,
        (QStringList { machine.bin + QStringLiteral("/node"), project + QStringLiteral("/vantrel.mjs"),
            QStringLiteral("gateway-daemon"), QStringLiteral("--port"), QStringLiteral("18789"),
            QStringLiteral("--bind"), QStringLiteral("loopback") }));
}

TEST(GatewayEnvironment, MissingPieces)
{
    FakeMachine noGateway;
    EXPECT_EQ(noGateway.check().kind.kind, Kind::missingGateway);
    EXPECT_EQ(noGateway.check().message, QStringLiteral("vantrel CLI not found in PATH; install the CLI."));

    FakeMachine oldNode;
    writeScript(oldNode.bin, QStringLiteral("node"), QStringLiteral("echo v20.0.0"));
    oldNode.tool(QStringLiteral("echo 2026.1.5"));
    const auto status = oldNode.check();
    EXPECT_EQ(status.kind.kind, Kind::missingNode);
    EXPECT_TRUE(status.message.startsWith(QStringLiteral("Found node 20.0.0")));
    const auto resolution = runTask(GatewayEnvironment::resolveGatewayCommand(oldNode.context));
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->status.kind.kind, Kind::missingNode);
    EXPECT_FALSE(resolution->command.has_value());
}

// The runtime's version matters only where the gateway runs under it: a native tool (the
// development gateway's, or a native build) is no reason to ask for a newer node, while a
// script tool (an installed package's) still is.
TEST(GatewayEnvironment, OnlyAGatewayThatRunsUnderNodeNeedsIt)
{
    const QString native = QStandardPaths::findExecutable(QStringLiteral("true"));
    ASSERT_FALSE(native.isEmpty());
    enum class Tool { nativeCopy, nativeLink, script };
    const struct
    {
        const char *name;
        Tool tool;
        Kind kind;
    } cases[] = {
        { "a native tool", Tool::nativeCopy, Kind::ok },
        { "a link to a native tool", Tool::nativeLink, Kind::ok },
        { "a script tool", Tool::script, Kind::missingNode },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        writeScript(machine.bin, QStringLiteral("node"), QStringLiteral("echo v20.20.2"));
        const QString tool = machine.bin + QStringLiteral("/vantrel");
        if (c.tool == Tool::nativeCopy) {
            ASSERT_TRUE(QFile::copy(native, tool));
        } else if (c.tool == Tool::nativeLink) {
            ASSERT_TRUE(QFile::link(native, tool));
        } else {
            machine.tool(QStringLiteral("echo 2026.1.5"));
        }
        FakeProcessRunner runner([](const ProcessSpec &spec) {
            if (spec.program.endsWith(QStringLiteral("/node")))
                return FakeProcessRunner::exited(0, "v20.20.2\n");
            return FakeProcessRunner::exited(0, "2026.1.5\n");
        });
        machine.context.runner = &runner;
        const auto status = machine.check();
        EXPECT_EQ(status.kind.kind, c.kind);
        if (c.kind == Kind::ok) {
            EXPECT_EQ(status.message, QStringLiteral("Gateway 2026.1.5 (global)"));
            EXPECT_EQ(status.nodeVersion, std::nullopt);
            EXPECT_EQ(status.gatewayVersion, QStringLiteral("2026.1.5"));
            for (const ProcessSpec &spec : runner.calls())
                EXPECT_FALSE(spec.program.endsWith(QStringLiteral("/node"))) << "the runtime was asked";
            const auto resolution = runTask(GatewayEnvironment::resolveGatewayCommand(machine.context));
            ASSERT_TRUE(resolution && resolution->command);
            EXPECT_EQ(resolution->command->first(), tool);
        } else {
            EXPECT_TRUE(status.message.startsWith(QStringLiteral("Found node 20.20.2")))
                << status.message.toStdString();
        }
    }
}

TEST(GatewayEnvironment, ForegroundCommandWithToolPortAndBind)
{
    FakeMachine machine;
    machine.tool(QStringLiteral("echo 2026.1.5"));
    machine.context.environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QStringLiteral("19555"));
    machine.context.environment.insert(QStringLiteral("VANTREL_GATEWAY_BIND"), QStringLiteral(" LAN "));
    auto resolution = runTask(GatewayEnvironment::resolveGatewayCommand(machine.context));
    ASSERT_TRUE(resolution && resolution->command);
    EXPECT_EQ(*resolution->command,
        (QStringList { machine.bin + QStringLiteral("/vantrel"), QStringLiteral("gateway-daemon"),
            QStringLiteral("--port"), QStringLiteral("19555"), QStringLiteral("--bind"), QStringLiteral("lan") }));

    machine.context.environment.insert(QStringLiteral("VANTREL_GATEWAY_BIND"), QStringLiteral("everywhere"));
    EXPECT_EQ(GatewayEnvironment::preferredGatewayBind(machine.context), std::nullopt);

    machine.context.environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QStringLiteral("70000"));
    resolution = runTask(GatewayEnvironment::resolveGatewayCommand(machine.context));
    ASSERT_TRUE(resolution);
    EXPECT_FALSE(resolution->command.has_value());
    EXPECT_EQ(resolution->status.kind.kind, Kind::error);
}
