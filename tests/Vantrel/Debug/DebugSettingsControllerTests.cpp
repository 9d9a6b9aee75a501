// The Debug tab's operations without its view: the attach-only marker with the development
// `vantrel` tool recording the uninstall, the icon override, the session store path in a real
// configuration file, the port check and the guarded kill against listeners the test owns, the
// tunnel reset, the catalog reload guard, the debug voice states and the canvas exercises.
#include "Vantrel/Canvas/CanvasPanelManager.h"
#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/ModelCatalogLoader.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelProtocol/Json.h"

#include "../Canvas/CanvasTestSurface.h"
#include "../Gateway/GatewayTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::StringLiterals;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

protocol::AnyCodable::Object parse(const QByteArray &json)
{
    const auto parsed = protocol::Json::parse(QByteArrayView(json));
    return parsed && parsed->isObject() ? parsed->asObject() : protocol::AnyCodable::Object {};
}

// perl binds a free loopback port, prints it, and accepts and closes connections.
class Listener
{
public:
    Listener()
    {
        m_process.start(u"/usr/bin/perl"_s,
            { u"-e"_s,
                u"use IO::Socket::INET; $| = 1; my $s = IO::Socket::INET->new(LocalAddr => '127.0.0.1', "
                "LocalPort => 0, Listen => 5, ReuseAddr => 1) or die; print $s->sockport, \"\\n\"; "
                "while (my $c = $s->accept) { close $c; }"_s });
        if (!m_process.waitForStarted(5000))
            return;
        waitUntil([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 5000);
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~Listener()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    qint32 pid() const { return qint32(m_process.processId()); }
    bool running() const { return m_process.state() == QProcess::Running; }
    bool endsWithin(int ms)
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, ms);
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// A stand-in for the canvas panel, which this build does not have: it makes the session's
// folder below its root as the canvas would, and records what it was asked.
class StandInCanvas : public CanvasManaging
{
public:
    QString directory;
    std::optional<QString> failWith;
    std::optional<QString> failSecondShowWith;
    QStringList calls;
    int shows = 0;

    QCoro::Task<CanvasShowResult> showDetailed(
        QString sessionKey, std::optional<QString> target, std::optional<CanvasPlacement>) override
    {
        calls << u"show "_s + sessionKey + u" "_s + target.value_or(QString());
        ++shows;
        if (failWith)
            throw CanvasError(*failWith);
        if (shows == 2 && failSecondShowWith)
            throw CanvasError(*failSecondShowWith);
        QDir().mkpath(directory);
        CanvasShowResult result;
        result.directory = directory;
        co_return result;
    }
    QCoro::Task<QString> eval(QString sessionKey, QString javaScript) override
    {
        calls << u"eval "_s + sessionKey + u" ["_s + javaScript + u"]"_s;
        if (failWith)
            throw CanvasError(*failWith);
        co_return javaScript.isEmpty() ? QString() : u"42"_s;
    }
    QCoro::Task<QString> snapshot(QString sessionKey, std::optional<QString> outPath) override
    {
        calls << u"snapshot "_s + sessionKey + (outPath ? u" to"_s : u" auto"_s);
        if (failWith)
            throw CanvasError(*failWith);
        co_return u"/tmp/vantrel-canvas-"_s + sessionKey + u"-1.png"_s;
    }
    void hideCanvas() override { calls << u"hide"_s; }
    void hide(QString) override { calls << u"hide"_s; }
};

class DebugController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_shared<UserDefaults>();
        context = ToolContext::current();
        context.home = isolated.root();
        context.environment.insert(u"HOME"_s, isolated.root());
        context.environment.insert(u"VANTREL_STATE_DIR"_s, isolated.path(u"state"_s));
        context.defaults = std::make_shared<UserDefaultsReader>(defaults);
    }

    DebugSettingsController::Dependencies deps()
    {
        DebugSettingsController::Dependencies d;
        d.defaults = defaults;
        d.toolContext = [this] { return context; };
        d.uninstallGatewayService = [this]() -> QCoro::Task<std::optional<QString>> {
            ++uninstalls;
            co_return std::nullopt;
        };
        d.applyIconOverride = [this](IconOverrideSelection selection) { applied << selection; };
        d.configPath = [this] { return isolated.path(u"state/vantrel.json"_s); };
        d.defaultSessionStorePath = [this] { return isolated.path(u"state/sessions/sessions.json"_s); };
        d.deepLinkKey = []() -> QCoro::Task<QString> { co_return u"AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde"_s; };
        d.canvas = &canvas;
        d.now = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5), Qt::UTC); };
        return d;
    }

    test::IsolatedEnvironment isolated;
    std::shared_ptr<UserDefaults> defaults;
    ToolContext context;
    int uninstalls = 0;
    QList<IconOverrideSelection> applied;
    StandInCanvas canvas;
};

} // namespace

// ---- pure helpers ----

TEST(DebugSettingsHelpers, EffectiveCanvasKeySampleLinkAndMask)
{
    const std::pair<const char *, const char *> keys[]
        = { { "", "main" }, { "  \n\t ", "main" }, { " work ", "work" }, { "../x", "../x" } };
    for (const auto &[typed, effective] : keys)
        EXPECT_EQ(
            DebugSettingsController::effectiveCanvasKey(QString::fromLatin1(typed)), QString::fromLatin1(effective))
            << typed;
    EXPECT_EQ(DebugSettingsController::sampleDeepLink(u"k3y-_"_s),
        u"vantrel://agent?message=Hello%20from%20deep%20link&key=k3y-_"_s);
    const QString key = u"AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde"_s;
    const QString masked = DebugSettingsController::maskedKey(key);
    EXPECT_EQ(masked.size(), key.size());
    EXPECT_TRUE(masked.endsWith(u"bcde"_s));
    EXPECT_FALSE(masked.contains(u"AbCd"_s));
    EXPECT_EQ(DebugSettingsController::maskedKey(QString()), QString());

    const QString page = DebugSettingsController::samplePage(u"2026-12-15T09:30:05Z"_s);
    EXPECT_TRUE(page.startsWith(u"<!doctype html>"_s));
    for (const char *needle :
        { "<title>Canvas Debug</title>", "generated: 2026-12-15T09:30:05Z", "id=\"ua\"", "id=\"btn\"",
            "id=\"count\">0<", "#0a0a0f", "#22c55e", "repeat(12, 1fr)", "'Canvas Debug (' + count + ')'" })
        EXPECT_TRUE(page.contains(QString::fromLatin1(needle))) << needle;
    EXPECT_EQ(page.count(u"class=\"box\""_s), 6);
}

// ---- gateway startup ----

TEST_F(DebugController, AttachOnlyWritesTheMarkerAndTheToolUninstallsTheService)
{
#ifndef VANTREL_DEV_TOOL_PATH
    GTEST_SKIP() << "the development vantrel tool is not built";
#else
    // The real uninstall: the development tool first on PATH, managing services directly.
    context.environment.insert(
        u"PATH"_s, QFileInfo(QStringLiteral(VANTREL_DEV_TOOL_PATH)).path() + u":/usr/bin:/bin"_s);
    context.environment.insert(u"VANTREL_SERVICE_MANAGER"_s, u"direct"_s);
    const QString unit = GatewayLaunchAgentManager::unitPath(context);
    test::writeFile(unit, "[Service]\nExecStart=/bin/true\n");
    DebugSettingsController::Dependencies d = deps();
    // What the controller does by default, counted when it ends: the test waits for every
    // uninstall it started, so no tool run outlives it.
    int uninstallsEnded = 0;
    d.uninstallGatewayService = [this, &uninstallsEnded]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<QString> failure = co_await GatewayLaunchAgentManager::set(
            context, false, QCoreApplication::applicationFilePath(), GatewayEnvironment::gatewayPort(context));
        ++uninstallsEnded;
        co_return failure;
    };
    DebugSettingsController controller(d);
    const QString marker = controller.markerPath();
    EXPECT_TRUE(marker.startsWith(isolated.path(u"state"_s)));
    EXPECT_FALSE(controller.launchAgentWriteDisabled());

    controller.setLaunchAgentWriteDisabled(true);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_TRUE(controller.launchAgentWriteDisabled());
    EXPECT_FALSE(controller.launchAgentWriteError());
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(unit); }, 20000)) << unit.toStdString();

    // Off removes the marker and installs nothing again.
    controller.setLaunchAgentWriteDisabled(false);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_FALSE(controller.launchAgentWriteDisabled());
    EXPECT_FALSE(QFileInfo::exists(unit));

    // A new controller starts from the marker.
    controller.setLaunchAgentWriteDisabled(true);
    DebugSettingsController again(deps());
    EXPECT_TRUE(again.launchAgentWriteDisabled());
    EXPECT_TRUE(waitUntil([&] { return uninstallsEnded == 2; }, 20000));
#endif
}

TEST_F(DebugController, AFailedMarkerWriteShowsItsErrorAndFollowsTheFile)
{
    // The state folder cannot be made: a plain file stands where its parent should be.
    test::writeFile(isolated.path(u"blocked"_s), "not a folder");
    context.environment.insert(u"VANTREL_STATE_DIR"_s, isolated.path(u"blocked/state"_s));
    DebugSettingsController controller(deps());
    QSignalSpy changed(&controller, &DebugSettingsController::changed);
    controller.setLaunchAgentWriteDisabled(true);
    ASSERT_TRUE(controller.launchAgentWriteError());
    EXPECT_FALSE(controller.launchAgentWriteError()->isEmpty());
    EXPECT_FALSE(controller.launchAgentWriteDisabled());
    EXPECT_EQ(uninstalls, 0);
    EXPECT_GE(changed.count(), 1);
}

// ---- experiments ----

TEST_F(DebugController, IconOverrideIsStoredAndAppliedWhenItIsAChoice)
{
    DebugSettingsController controller(deps());
    EXPECT_EQ(controller.iconOverrideRaw(), u"system"_s);
    controller.setIconOverrideRaw(u"mainBash"_s);
    EXPECT_EQ(defaults->string(u"vantrel.debug.iconOverride"_s), u"mainBash"_s);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(IconOverrideSelections::rawValue(applied.first()), u"mainBash"_s);
    controller.setIconOverrideRaw(u"sparkles"_s);
    EXPECT_EQ(controller.iconOverrideRaw(), u"sparkles"_s);
    EXPECT_EQ(applied.size(), 1);
    DebugSettingsController reopened(deps());
    EXPECT_EQ(reopened.iconOverrideRaw(), u"sparkles"_s);
}

// ---- session store ----

TEST_F(DebugController, SessionStoreSaveKeepsEveryOtherSetting)
{
    const QString config = isolated.path(u"state/vantrel.json"_s);
    ASSERT_EQ(VantrelPaths::configURL(), config);
    const QString fallback = isolated.path(u"state/sessions/sessions.json"_s);
    struct Case
    {
        const char *name;
        std::optional<QByteArray> before; // absent: no file
        const char *typed;
        const char *expectedStore;
        QStringList keptKeys;
    };
    const Case cases[] = {
        { "no file", std::nullopt, " /data/sessions.json ", "/data/sessions.json", {} },
        { "session is text", QByteArray(R"({"session":"old","gateway":{"port":19001}})"), "/s.json", "/s.json",
            { u"gateway"_s } },
        { "json5 with siblings",
            QByteArray("{\n // mine\n gateway: {mode: 'local'},\n session: {scope: 'per-sender', "
                       "store: '/old.json'},\n}\n"),
            "/new.json", "/new.json", { u"gateway"_s } },
        { "blank field", QByteArray(R"({"session":{"store":"/x.json","idleMinutes":30}})"), "  ", nullptr, {} },
    };
    for (const Case &c : cases) {
        QFile::remove(config);
        if (c.before)
            test::writeFile(config, *c.before);
        DebugSettingsController controller(deps());
        controller.setSessionStorePath(QString::fromLatin1(c.typed));
        controller.saveSessionStorePath();
        EXPECT_FALSE(controller.sessionStoreSaveError())
            << c.name << ": " << controller.sessionStoreSaveError()->toStdString();
        EXPECT_EQ(controller.sessionStorePath(), QString::fromLatin1(c.typed)) << c.name; // the field stays
        const protocol::AnyCodable::Object root = parse(readAll(config));
        ASSERT_TRUE(root.count(u"session"_s)) << c.name;
        const protocol::AnyCodable &session = root.at(u"session"_s);
        ASSERT_TRUE(session.isObject()) << c.name;
        const QString expected = c.expectedStore ? QString::fromLatin1(c.expectedStore) : fallback;
        EXPECT_EQ(session.find(u"store"_s)->asString(), expected) << c.name;
        for (const QString &key : c.keptKeys)
            EXPECT_TRUE(root.count(key)) << c.name << " lost " << key.toStdString();
        EXPECT_TRUE(root.count(u"meta"_s)) << c.name; // written through the guarded save
        controller.loadSessionStorePath();
        EXPECT_EQ(controller.sessionStorePath(), expected) << c.name;
    }
    // Other members of "session" stay.
    test::writeFile(config, R"({"session":{"scope":"per-sender"}})");
    DebugSettingsController controller(deps());
    controller.setSessionStorePath(u"/keep.json"_s);
    controller.saveSessionStorePath();
    const protocol::AnyCodable::Object root = parse(readAll(config));
    EXPECT_EQ(root.at(u"session"_s).find(u"scope"_s)->asString(), u"per-sender"_s);
    EXPECT_TRUE(QFileInfo::exists(VantrelConfigFile::auditLogPath()));
}

TEST_F(DebugController, SessionStoreRefusesAFileThatIsNoObject)
{
    const QString config = isolated.path(u"state/vantrel.json"_s);
    const QByteArray broken("{ this is not: json at all");
    test::writeFile(config, broken);
    DebugSettingsController controller(deps());
    controller.loadSessionStorePath();
    EXPECT_EQ(controller.sessionStorePath(), isolated.path(u"state/sessions/sessions.json"_s));
    controller.setSessionStorePath(u"/new.json"_s);
    controller.saveSessionStorePath();
    ASSERT_TRUE(controller.sessionStoreSaveError());
    EXPECT_TRUE(controller.sessionStoreSaveError()->contains(u"not a JSON object"_s));
    EXPECT_EQ(readAll(config), broken);
    test::writeFile(config, "[1, 2]");
    controller.saveSessionStorePath();
    EXPECT_TRUE(controller.sessionStoreSaveError());
    EXPECT_EQ(readAll(config), QByteArray("[1, 2]"));
}

// ---- project root ----

TEST_F(DebugController, ProjectRootIsStoredAsTypedAndResetToTheDefaultFolder)
{
    DebugSettingsController controller(deps());
    controller.setGatewayRootInput(u" ~/src/vantrel "_s);
    controller.saveRelayRoot();
    EXPECT_EQ(defaults->string(u"vantrel.gatewayProjectRootPath"_s), u" ~/src/vantrel "_s);
    controller.resetRelayRoot();
    EXPECT_EQ(controller.gatewayRootInput(), QDir(isolated.root()).filePath(u"Projects/vantrel"_s));
    EXPECT_EQ(defaults->string(u"vantrel.gatewayProjectRootPath"_s), controller.gatewayRootInput());
}

// ---- ports ----

TEST_F(DebugController, PortCheckFindsTheListenerAndAnUnexpectedOneIsKilledAtOnce)
{
    Listener listener;
    ASSERT_GT(listener.port(), 0);
    ASSERT_NE(listener.port(), 18789);
    context.environment.insert(u"VANTREL_GATEWAY_PORT"_s, QString::number(listener.port()));
    defaults->set(u"vantrel.onboardingSeen"_s, UserDefaults::Value(true)); // local mode
    PortGuardian::Options options;
    options.recordsPath = isolated.path(u"port-guard.json"_s);
    const int port = listener.port();
    options.gatewayPort = [port] { return port; };
    PortGuardian guardian(options);
    DebugSettingsController::Dependencies d = deps();
    d.diagnosePorts = [&guardian](ConnectionMode mode) { return guardian.diagnose(mode); };
    DebugSettingsController controller(d);
    EXPECT_EQ(controller.gatewayPort(), port);
    EXPECT_EQ(controller.connectionMode(), ConnectionMode::local);

    QSignalSpy confirmations(&controller, &DebugSettingsController::killConfirmationRequested);
    ASSERT_TRUE(runVoidTask(controller.runPortCheck()));
    EXPECT_FALSE(controller.portCheckInFlight());
    ASSERT_EQ(controller.portReports().size(), 1);
    const PortGuardian::PortReport &report = controller.portReports().first();
    EXPECT_EQ(report.port, port);
    ASSERT_EQ(report.listeners.size(), 1);
    EXPECT_EQ(report.listeners.first().pid, listener.pid());
    EXPECT_FALSE(report.listeners.first().expected);
    EXPECT_EQ(report.listeners.first().command, u"perl"_s);

    // A pid the check did not list is never signalled.
    Listener bystander;
    ASSERT_TRUE(runVoidTask(controller.requestKill(bystander.pid())));
    EXPECT_TRUE(bystander.running());
    EXPECT_FALSE(controller.portKillStatus());

    const qint32 pid = listener.pid(); // the process forgets it once it has ended
    ASSERT_TRUE(runVoidTask(controller.requestKill(pid)));
    EXPECT_EQ(confirmations.count(), 0);
    EXPECT_TRUE(listener.endsWithin(5000));
    EXPECT_EQ(controller.portKillStatus(), u"Sent kill to "_s + QString::number(pid) + u"."_s);
    ASSERT_EQ(controller.portReports().size(), 1);
    EXPECT_TRUE(controller.portReports().first().listeners.isEmpty()); // checked again after the kill
    EXPECT_TRUE(bystander.running());
}

TEST_F(DebugController, AnExpectedListenerWaitsForConfirmation)
{
    Listener listener;
    ASSERT_GT(listener.port(), 0);
    int checks = 0;
    DebugSettingsController::Dependencies d = deps();
    d.diagnosePorts = [&checks](ConnectionMode) -> QCoro::Task<QList<PortGuardian::PortReport>> {
        ++checks;
        co_return QList<PortGuardian::PortReport> {};
    };
    DebugSettingsController controller(d);
    PortGuardian::PortReport report;
    report.port = listener.port();
    report.listeners = { { listener.pid(), u"node"_s, u"node gateway.js"_s, std::nullopt, true } };
    controller.showPortReports({ report });
    QSignalSpy confirmations(&controller, &DebugSettingsController::killConfirmationRequested);

    ASSERT_TRUE(runVoidTask(controller.requestKill(listener.pid())));
    ASSERT_EQ(confirmations.count(), 1);
    ASSERT_TRUE(controller.pendingKill());
    EXPECT_EQ(controller.pendingKill()->pid, listener.pid());
    controller.cancelPendingKill();
    EXPECT_FALSE(controller.pendingKill());
    EXPECT_TRUE(listener.running());
    EXPECT_FALSE(controller.portKillStatus());
    EXPECT_EQ(checks, 0);
    ASSERT_TRUE(runVoidTask(controller.confirmPendingKill())); // nothing pending: nothing happens
    EXPECT_TRUE(listener.running());

    ASSERT_TRUE(runVoidTask(controller.requestKill(listener.pid())));
    ASSERT_TRUE(runVoidTask(controller.confirmPendingKill()));
    EXPECT_TRUE(listener.endsWithin(5000));
    EXPECT_EQ(checks, 1);
}

TEST_F(DebugController, AFailedKillIsReportedAndTheListIsNotRefreshed)
{
    int checks = 0;
    DebugSettingsController::Dependencies d = deps();
    d.diagnosePorts = [&checks](ConnectionMode) -> QCoro::Task<QList<PortGuardian::PortReport>> {
        ++checks;
        co_return QList<PortGuardian::PortReport> {};
    };
    DebugSettingsController controller(d);
    // The app's own pid listed as a stranger: refused without a signal.
    const qint32 own = qint32(QCoreApplication::applicationPid());
    PortGuardian::PortReport report;
    report.port = 40404;
    report.listeners = { { own, u"VantrelTests"_s, u"VantrelTests"_s, std::nullopt, false } };
    controller.showPortReports({ report });
    ASSERT_TRUE(runVoidTask(controller.requestKill(own)));
    EXPECT_EQ(controller.portKillStatus(), u"Kill "_s + QString::number(own) + u" failed: invalid pid"_s);
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(controller.portReports().size(), 1);
}

TEST_F(DebugController, TunnelResetAlwaysEndsWithAPortCheck)
{
    int checks = 0;
    DebugSettingsController::Dependencies d = deps();
    d.diagnosePorts = [&checks](ConnectionMode) -> QCoro::Task<QList<PortGuardian::PortReport>> {
        ++checks;
        co_return QList<PortGuardian::PortReport> {};
    };
    d.resetTunnel = []() -> QCoro::Task<DebugActionResult> {
        co_return DebugActionResult::failure(u"Remote mode is not enabled."_s);
    };
    DebugSettingsController controller(d);
    ASSERT_TRUE(runVoidTask(controller.resetGatewayTunnel()));
    EXPECT_EQ(controller.tunnelResetStatus(), u"Remote mode is not enabled."_s);
    EXPECT_FALSE(controller.tunnelResetInFlight());
    EXPECT_EQ(checks, 1);
}

// ---- model catalog ----

TEST_F(DebugController, OneCatalogLoadAtATime)
{
    auto pending = AsyncPromise<QList<ModelChoice>>::create();
    QStringList loads;
    DebugSettingsController::Dependencies d = deps();
    d.loadModels = [&loads, pending](QString path) -> QCoro::Task<QList<ModelChoice>> {
        loads << path;
        co_return co_await pending->wait();
    };
    DebugSettingsController controller(d);
    controller.setModelCatalogPath(u"/first/models.generated.ts"_s);
    auto first = controller.reloadModels();
    EXPECT_TRUE(controller.modelsLoading());
    ASSERT_TRUE(runVoidTask(controller.catalogFileChosen(u"/second/models.generated.ts"_s)));
    EXPECT_EQ(controller.modelCatalogPath(), u"/second/models.generated.ts"_s);
    EXPECT_EQ(loads, QStringList { u"/first/models.generated.ts"_s }); // skipped, not queued
    pending->resolve({ ModelChoice {}, ModelChoice {}, ModelChoice {} });
    ASSERT_TRUE(runVoidTask(std::move(first)));
    EXPECT_FALSE(controller.modelsLoading());
    EXPECT_EQ(controller.modelsCount(), 3);
    EXPECT_EQ(defaults->integer(u"vantrel.debug.modelCatalogReloadBump"_s), 1);

    ASSERT_TRUE(runVoidTask(controller.catalogFileChosen(std::nullopt))); // cancelled
    EXPECT_EQ(controller.modelCatalogPath(), u"/second/models.generated.ts"_s);
}

TEST_F(DebugController, ACatalogErrorReplacesTheCount)
{
    DebugSettingsController::Dependencies d = deps();
    d.loadModels = [](QString) -> QCoro::Task<QList<ModelChoice>> {
        throw ModelCatalogError(u"Model catalog file not found"_s);
        co_return QList<ModelChoice> {};
    };
    DebugSettingsController controller(d);
    controller.showCatalogState(12, std::nullopt);
    ASSERT_TRUE(runVoidTask(controller.reloadModels()));
    EXPECT_EQ(controller.modelsError(), u"Model catalog file not found"_s);
    EXPECT_FALSE(controller.modelsCount());
}

// ---- debug voice ----

TEST_F(DebugController, DebugVoiceShowsExactlyOneOutcome)
{
    auto pending = AsyncPromise<DebugActionResult>::create();
    int sends = 0;
    DebugSettingsController::Dependencies d = deps();
    d.sendDebugVoice = [&sends, pending]() -> QCoro::Task<DebugActionResult> {
        ++sends;
        co_return co_await pending->wait();
    };
    DebugSettingsController controller(d);
    auto send = controller.sendVoiceDebug();
    EXPECT_TRUE(controller.debugSendInFlight());
    ASSERT_TRUE(runVoidTask(controller.sendVoiceDebug())); // refused while one runs
    EXPECT_EQ(sends, 1);
    pending->resolve(DebugActionResult::failure(u"Send failed: agent rpc unavailable"_s));
    ASSERT_TRUE(runVoidTask(std::move(send)));
    EXPECT_FALSE(controller.debugSendInFlight());
    EXPECT_FALSE(controller.debugSendStatus());
    EXPECT_EQ(controller.debugSendError(), u"Send failed: agent rpc unavailable"_s);
}

// ---- canvas ----

TEST_F(DebugController, CanvasExercisesUseTheFolderTheCanvasGives)
{
    canvas.directory = isolated.path(u"canvas/main"_s);
    DebugSettingsController controller(deps());
    controller.setCanvasSessionKey(u"  \n"_s);
    ASSERT_TRUE(runVoidTask(controller.canvasPresent()));
    EXPECT_EQ(controller.canvasStatus(), u"dir: "_s + canvas.directory);

    ASSERT_TRUE(runVoidTask(controller.canvasWriteSamplePage()));
    const QString index = QDir(canvas.directory).filePath(u"index.html"_s);
    EXPECT_EQ(controller.canvasStatus(), u"wrote: "_s + index);
    EXPECT_FALSE(controller.canvasError());
    EXPECT_TRUE(readAll(index).contains("generated: 2026-12-15T09:30:05Z"));

    controller.setCanvasEvalJS(QString());
    ASSERT_TRUE(runVoidTask(controller.canvasEval()));
    EXPECT_EQ(controller.canvasEvalResult(), QString()); // shown as "eval → " with nothing after
    ASSERT_TRUE(runVoidTask(controller.canvasSnapshot()));
    EXPECT_EQ(controller.canvasSnapshotPath(), u"/tmp/vantrel-canvas-main-1.png"_s);
    controller.canvasHide();
    EXPECT_EQ(controller.canvasStatus(), u"hidden"_s);
    EXPECT_EQ(canvas.calls,
        (QStringList { u"show main /"_s, u"show main /"_s, u"show main /"_s, u"eval main []"_s, u"snapshot main auto"_s,
            u"hide"_s }));
}

TEST_F(DebugController, CanvasFailuresKeepTheStatusAndShowTheError)
{
    canvas.directory = isolated.path(u"canvas/main"_s);
    DebugSettingsController controller(deps());
    ASSERT_TRUE(runVoidTask(controller.canvasPresent()));
    const auto status = controller.canvasStatus();
    canvas.failWith = u"canvas not available"_s;
    ASSERT_TRUE(runVoidTask(controller.canvasPresent()));
    EXPECT_EQ(controller.canvasStatus(), status);
    EXPECT_EQ(controller.canvasError(), u"canvas not available"_s);
    controller.canvasHide();
    EXPECT_FALSE(controller.canvasError());

    // The second show of the sample page fails: both lines stay.
    canvas.failWith.reset();
    canvas.shows = 0;
    canvas.failSecondShowWith = u"the panel went away"_s;
    ASSERT_TRUE(runVoidTask(controller.canvasWriteSamplePage()));
    EXPECT_TRUE(controller.canvasStatus()->startsWith(u"wrote: "_s));
    EXPECT_EQ(controller.canvasError(), u"the panel went away"_s);

    // Without a canvas the shared stand-in says so.
    DebugSettingsController::Dependencies d = deps();
    d.canvas = nullptr;
    DebugSettingsController bare(d);
    ASSERT_TRUE(runVoidTask(bare.canvasSnapshot()));
    EXPECT_EQ(bare.canvasError(), u"canvas not available"_s);
    EXPECT_FALSE(bare.canvasSnapshotPath());
}

TEST_F(DebugController, ASamplePageNeverLeavesTheFolderTheCanvasGave)
{
    const QString root = isolated.path(u"canvas"_s);
    // A canvas that does not clean the key: a folder outside its root is refused.
    canvas.directory = root + u"/../escaped"_s;
    DebugSettingsController controller(deps());
    controller.setCanvasSessionKey(u"../escaped"_s);
    ASSERT_TRUE(runVoidTask(controller.canvasWriteSamplePage()));
    EXPECT_TRUE(controller.canvasError());
    EXPECT_FALSE(QFileInfo::exists(isolated.path(u"escaped/index.html"_s)));
    EXPECT_FALSE(controller.canvasStatus());
}

// "Write sample page" against the app's own canvas: its manager over the canvas root in the
// data folder, with a test panel standing in for the web view.
TEST_F(DebugController, TheSamplePageLandsInTheAppsCanvasFolder)
{
    CanvasPanelManager::Dependencies canvasDeps;
    canvasDeps.canvasRoot = CanvasPanelManager::Dependencies::liveCanvasRoot();
    CanvasEnvironment &env = canvasDeps.environment;
    env.makeSurface = [](CanvasSurface::Setup setup) -> std::unique_ptr<CanvasSurface> {
        return std::make_unique<test::CanvasTestSurface>(std::move(setup), std::make_shared<test::CanvasTestPage>());
    };
    env.defaults = defaults;
    env.anchor = [] { return std::optional<QRect>(QRect(10, 10, 1, 1)); };
    env.screenFrames = [] { return QList<QRect> { QRect(0, 0, 1440, 900) }; };
    env.availableAreas = [] { return QList<QRect> { QRect(0, 25, 1440, 875) }; };
    env.primaryHeight = [] { return 900.0; };
    env.snapshotFolder = isolated.path(u"snapshots"_s);
    CanvasPanelManager manager(std::move(canvasDeps));
    DebugSettingsController::Dependencies d = deps();
    d.canvas = &manager;
    DebugSettingsController controller(d);
    controller.setCanvasSessionKey(u"work"_s);
    ASSERT_TRUE(runVoidTask(controller.canvasWriteSamplePage()));
    EXPECT_FALSE(controller.canvasError()) << controller.canvasError().value_or(QString()).toStdString();
    const QString index = isolated.path(u"home/.local/share/Vantrel/canvas/work/index.html"_s);
    EXPECT_EQ(controller.canvasStatus(), u"wrote: "_s + index);
    EXPECT_TRUE(readAll(index).contains("generated: 2026-12-15T09:30:05Z"));
}

// ---- deep-link key ----

TEST_F(DebugController, TheKeyIsMaskedUntilRevealed)
{
    DebugSettingsController controller(deps());
    ASSERT_TRUE(runVoidTask(controller.loadDeepLinkKey()));
    EXPECT_EQ(controller.deepLinkKey().size(), 43);
    EXPECT_FALSE(controller.deepLinkKeyRevealed());
    controller.setDeepLinkKeyRevealed(true);
    EXPECT_TRUE(controller.deepLinkKeyRevealed());
}
