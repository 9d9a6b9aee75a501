// The one-time default-skills run, against a scripted gateway and once against the
// development gateway over loopback.

#include "DevGateway.h"
#include "DevGatewaySkillsHandlers.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Skills/DefaultSkillsInstaller.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelProtocol/Json.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace DefaultSkillsInstallerTests {

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;
using protocol::AnyCodable;
using test::runVoidTask;

namespace {

SkillStatus skill(const QString &name, bool eligible, bool disabled, QList<QString> installIds = {})
{
    SkillStatus s;
    s.name = name;
    s.skillKey = name + QStringLiteral("-key");
    s.eligible = eligible;
    s.disabled = disabled;
    for (const QString &id : installIds) {
        SkillInstallOption option;
        option.id = id;
        s.install.append(option);
    }
    return s;
}

// A gateway that answers from a script and records what it was asked; stands in for the
// gateway where a test needs a failure the development gateway cannot produce on cue.
struct ScriptedGateway
{
    std::optional<SkillsStatusReport> report;
    bool updateFails = false;
    QString installThrowsFor;
    bool installOk = true;
    QStringList calls;
    QList<int> installTimeouts;

    SkillsGateway gateway()
    {
        SkillsGateway g;
        g.status = [this]() -> QCoro::Task<SkillsStatusReport> {
            calls.append(QStringLiteral("status"));
            if (!report)
                throw GatewayTransportError(
                    QStringLiteral("GatewayEndpoint"), 1, QStringLiteral("gateway unreachable"));
            auto copy = *report; // a copy: co_return moves from what it names
            co_return copy;
        };
        g.update = [this](SkillsGateway::Object params) -> QCoro::Task<SkillUpdateResult> {
            calls.append(QStringLiteral("update ") + params.at(QStringLiteral("skillKey")).asString() + QLatin1Char(' ')
                + (params.at(QStringLiteral("enabled")).asBool() ? QStringLiteral("true") : QStringLiteral("false")));
            if (updateFails)
                throw GatewayResponseError(QStringLiteral("skills.update"), QStringLiteral("GATEWAY_ERROR"),
                    QStringLiteral("config is read-only"), std::nullopt);
            co_return SkillUpdateResult { true, QString(), std::nullopt };
        };
        g.install = [this](QString name, QString id, int timeoutMs) -> QCoro::Task<SkillInstallResult> {
            calls.append(QStringLiteral("install ") + name + QLatin1Char(' ') + id);
            installTimeouts.append(timeoutMs);
            if (name == installThrowsFor)
                throw GatewayTransportError(QStringLiteral("GatewayEndpoint"), 1, QStringLiteral("timed out"));
            SkillInstallResult result;
            result.ok = installOk;
            result.message = installOk ? QStringLiteral("done") : QStringLiteral("brew failed");
            co_return result;
        };
        return g;
    }
};

struct Fixture
{
    ScriptedGateway script;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    QStringList lines;

    DefaultSkillsInstaller::Environment environment()
    {
        DefaultSkillsInstaller::Environment env;
        env.gateway = script.gateway();
        env.defaults = defaults;
        env.log = [this](LogLevel level, const QString &text) {
            static const char *names[] = { "trace", "debug", "info", "notice", "warning", "error", "critical" };
            lines.append(QString::fromLatin1(names[int(level)]) + QStringLiteral(": ") + text);
        };
        return env;
    }
    bool flag() const { return defaults->boolValue(QString::fromLatin1(DefaultSkillsInstaller::defaultsInstalledKey)); }
    void runOnce()
    {
        ASSERT_TRUE(DefaultSkillsInstaller::installIfNeeded(environment()));
        ASSERT_TRUE(test::waitUntil([] { return !DefaultSkillsInstaller::isRunning(); }));
    }
};

TEST(DefaultSkillsInstaller, FlagSetMeansNothingHappens)
{
    Fixture f;
    f.defaults->setBool(QString::fromLatin1(DefaultSkillsInstaller::defaultsInstalledKey), true);
    EXPECT_FALSE(DefaultSkillsInstaller::installIfNeeded(f.environment()));
    EXPECT_TRUE(f.script.calls.isEmpty());
    EXPECT_TRUE(f.lines.isEmpty());
}

TEST(DefaultSkillsInstaller, UnreachableGatewayEndsTheRunAndSetsTheFlag)
{
    Fixture f;
    f.runOnce();
    EXPECT_EQ(f.lines,
        (QStringList { QStringLiteral("info: Auto-installing default skills\u2026"),
            "error: Default skills installation failed: gateway unreachable"_L1 }));
    EXPECT_TRUE(f.flag());
    EXPECT_FALSE(DefaultSkillsInstaller::installIfNeeded(f.environment()));
    EXPECT_EQ(f.script.calls.size(), 1);
}

TEST(DefaultSkillsInstaller, ALiveRunOutlivingTheAppsConnectionEndsAsCancelled)
{
    // No shared connection installed, as once the app has taken its instances down.
    ASSERT_EQ(SharedInstance<GatewayConnection>::current(), nullptr);
    DefaultSkillsInstaller::Environment env = DefaultSkillsInstaller::Environment::live();
    QStringList lines;
    env.defaults = std::make_shared<UserDefaults>();
    env.log = [&lines](LogLevel, const QString &message) { lines.append(message); };
    ASSERT_TRUE(runVoidTask(DefaultSkillsInstaller::run(std::move(env))));
    EXPECT_EQ(lines.value(1), "Default skills installation failed: cancelled"_L1);
}

TEST(DefaultSkillsInstaller, EmptyReportSkipsEveryName)
{
    Fixture f;
    f.script.report = SkillsStatusReport {};
    f.runOnce();
    EXPECT_EQ(f.lines,
        (QStringList { QStringLiteral("info: Auto-installing default skills\u2026"),
            "debug: Skill web-search not found in registry, skipping"_L1,
            "debug: Skill apple-reminders not found in registry, skipping"_L1,
            "debug: Skill apple-notes not found in registry, skipping"_L1,
            "info: Default skills installation complete"_L1 }));
    EXPECT_TRUE(f.flag());
}

TEST(DefaultSkillsInstaller, EachStateGetsItsStep)
{
    struct Case
    {
        const char *what;
        QList<SkillStatus> skills;
        bool updateFails;
        bool installOk;
        QStringList calls;
        QStringList lines;
    };
    const std::vector<Case> cases {
        { "ready and on", { skill("web-search"_L1, true, false) }, false, true, { "status"_L1 },
            { "debug: Skill web-search already installed"_L1 } },
        { "ready and off", { skill("web-search"_L1, true, true) }, false, true,
            { "status"_L1, "update web-search-key true"_L1 }, { "info: Enabled skill: web-search"_L1 } },
        { "enable fails", { skill("web-search"_L1, true, true), skill("apple-notes"_L1, true, false) }, true, true,
            { "status"_L1, "update web-search-key true"_L1 },
            { "warning: Failed to enable skill web-search: skills.update: config is read-only"_L1,
                "debug: Skill apple-notes already installed"_L1 } },
        { "not ready, no options", { skill("apple-notes"_L1, false, false) }, false, true, { "status"_L1 },
            { "debug: Skill apple-notes has no install options, skipping"_L1 } },
        { "not ready, disabled, two options: first one, no enable",
            { skill("apple-reminders"_L1, false, true, { "brew"_L1, "node"_L1 }) }, false, true,
            { "status"_L1, "install apple-reminders brew"_L1 }, { "info: Installed skill apple-reminders: done"_L1 } },
        { "install reply not ok", { skill("apple-reminders"_L1, false, false, { "brew"_L1 }) }, false, false,
            { "status"_L1, "install apple-reminders brew"_L1 },
            { "warning: Install of skill apple-reminders failed: brew failed"_L1 } },
        { "first of two with one name; case matters",
            { skill("Web-Search"_L1, true, true), skill("web-search"_L1, true, false),
                skill("web-search"_L1, true, true) },
            false, true, { "status"_L1 }, { "debug: Skill web-search already installed"_L1 } },
    };
    for (const Case &c : cases) {
        Fixture f;
        f.script.report = SkillsStatusReport { {}, {}, c.skills };
        f.script.updateFails = c.updateFails;
        f.script.installOk = c.installOk;
        f.runOnce();
        EXPECT_EQ(f.script.calls, c.calls) << c.what;
        for (const QString &line : c.lines) {
            EXPECT_TRUE(f.lines.contains(line)) << c.what << ": " << line.toStdString() << " in\n"
                                                << f.lines.join('\n'_L1).toStdString();
        }
        EXPECT_EQ(f.lines.last(), "info: Default skills installation complete"_L1) << c.what;
        EXPECT_TRUE(f.flag());
        for (int timeout : f.script.installTimeouts) {
            EXPECT_EQ(timeout, 60000);
        }
    }
}

TEST(DefaultSkillsInstaller, ThrowingInstallStopsTheRun)
{
    Fixture f;
    f.script.report = SkillsStatusReport { {}, {},
        { skill("apple-reminders"_L1, false, false, { "brew"_L1 }),
            skill("apple-notes"_L1, false, false, { "x"_L1 }) } };
    f.script.installThrowsFor = "apple-reminders"_L1;
    f.runOnce();
    EXPECT_EQ(f.script.calls, (QStringList { "status"_L1, "install apple-reminders brew"_L1 }));
    EXPECT_EQ(f.lines.last(), "error: Default skills installation failed: timed out"_L1);
    EXPECT_TRUE(f.flag());
}

TEST(DefaultSkillsInstaller, RunsNeverOverlap)
{
    Fixture f;
    f.script.report = SkillsStatusReport {};
    ASSERT_TRUE(DefaultSkillsInstaller::installIfNeeded(f.environment()));
    // The first run waits on nothing asynchronous here, so it may already be done; either
    // way a second call cannot start another one.
    if (DefaultSkillsInstaller::isRunning()) {
        EXPECT_FALSE(DefaultSkillsInstaller::installIfNeeded(f.environment()));
    }
    ASSERT_TRUE(test::waitUntil([] { return !DefaultSkillsInstaller::isRunning(); }));
    EXPECT_FALSE(DefaultSkillsInstaller::installIfNeeded(f.environment()));
    EXPECT_EQ(f.script.calls.count("status"_L1), 1);
}

TEST(DefaultSkillsInstaller, AgainstTheDevelopmentGateway)
{
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, "t"_L1, QString()));
    ASSERT_TRUE(gateway);
    gateway->state().skillsInstallDelayMs = 50;
    auto connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), "t"_L1, std::nullopt });
    Fixture f;
    auto env = f.environment();
    env.gateway = SkillsGateway::over(connection.get());
    ASSERT_TRUE(DefaultSkillsInstaller::installIfNeeded(env));
    ASSERT_TRUE(test::waitUntil([] { return !DefaultSkillsInstaller::isRunning(); }, 10000));
    EXPECT_EQ(f.lines,
        (QStringList { QStringLiteral("info: Auto-installing default skills\u2026"),
            "info: Enabled skill: web-search"_L1, "info: Installed skill apple-reminders: Installed remindctl"_L1,
            "warning: Install of skill apple-notes failed: Install failed (exit 1)"_L1,
            "info: Default skills installation complete"_L1 }));
    EXPECT_TRUE(f.flag());
    // The next report has the enabled and the installed skill ready.
    const AnyCodable params = gateway->state().lastParams.at(QStringLiteral("skills.install"));
    EXPECT_EQ(params.find(QStringLiteral("timeoutMs"))->asInteger(), 60000);
    const auto report = protocol::decode<SkillsStatusReport>(AnyCodable(*gateway->state().skillsStatus));
    ASSERT_TRUE(report);
    for (const SkillStatus &s : report->skills) {
        if (s.name == "web-search"_L1) {
            EXPECT_FALSE(s.disabled);
        }
        if (s.name == "apple-reminders"_L1) {
            EXPECT_TRUE(s.eligible);
        }
        if (s.name == "apple-notes"_L1) {
            EXPECT_FALSE(s.eligible);
        }
    }
}

} // namespace

} // namespace DefaultSkillsInstallerTests
