// The General pane's logic without widgets: the switches it owns, the canvas reaction, the
// remote test (its outcome table, and end to end against the development gateway directly and
// through a real sshd), the readiness refresh, the log reveal, the export against the
// development gateway, and the account deletion against the development account service.
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/GeneralPane/AccountDeletion.h"
#include "Vantrel/GeneralPane/AppearanceMode.h"
#include "Vantrel/GeneralPane/GeneralSettingsModel.h"
#include "Vantrel/GeneralPane/LogRevealer.h"
#include "Vantrel/State/AppState.h"

#include "../Account/AccountTestSupport.h"
#include "../Remote/SshdFixture.h"
#include "../Support/LoopbackGatewayConnection.h"
#include "DevGateway.h"
#include "MissingTool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace vantrel;
using namespace std::chrono_literals;
using protocol::AnyCodable;
using test::runTask;
using test::runVoidTask;

namespace {

// Records what would be shown in the file manager (no file manager here).
struct RecordingRevealer final : LogRevealer
{
    QStringList revealed;
    void revealFile(const QString &path) override { revealed.append(path); }
};

// A gateway connection to a development gateway on loopback.
struct GatewayRig
{
    QString token = QStringLiteral("general-token");
    std::unique_ptr<devgateway::DevGateway> gateway { devgateway::DevGateway::start(0, token, QString()) };
    std::unique_ptr<GatewayConnection> connection;

    GatewayRig()
    {
        EXPECT_TRUE(gateway);
        connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
    }
    ~GatewayRig()
    {
        if (connection)
            runVoidTask(connection->shutdown());
    }

    void addHistory(const QString &key, const QString &text)
    {
        AnyCodable::Object message { { QStringLiteral("role"), AnyCodable(QStringLiteral("user")) },
            { QStringLiteral("content"), AnyCodable(text) } };
        gateway->state().chatHistories[key] = AnyCodable::Array { AnyCodable(std::move(message)) };
    }

    void wire(GeneralSettingsModel::Dependencies &deps)
    {
        GatewayConnection *c = connection.get();
        deps.listSessions = [c]() -> QCoro::Task<chat::VantrelChatSessionsListResponse> {
            MacGatewayChatTransport transport(*c);
            auto list = co_await transport.listSessions(std::nullopt);
            co_return list;
        };
        deps.chatHistory = [c](QString key) -> QCoro::Task<chat::VantrelChatHistoryPayload> {
            return c->chatHistory(std::move(key), std::nullopt, std::nullopt);
        };
    }
};

struct ModelRig
{
    AppState state { true };
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
    int hides = 0;
    QTemporaryDir dir;

    GeneralSettingsModel::Dependencies deps()
    {
        GeneralSettingsModel::Dependencies d;
        d.state = &state;
        d.defaults = defaults;
        d.revealer = revealer;
        d.hideCanvas = [this] { ++hides; };
        d.exportStatusLifetime = 20ms;
        return d;
    }
};

QCoro::Task<std::optional<QString>> answer(std::optional<QString> path)
{
    co_return path;
}

} // namespace

TEST(GeneralSettingsModel, ActiveSwitchIsTheOppositeOfPaused)
{
    ModelRig rig;
    GeneralSettingsModel model(rig.deps());
    rig.state.setIsPaused(true);
    EXPECT_FALSE(model.isActive());
    model.setActive(true);
    EXPECT_FALSE(rig.state.isPaused());
    model.setActive(false);
    EXPECT_TRUE(rig.state.isPaused());
}

TEST(GeneralSettingsModel, CameraAndAppearanceSettings)
{
    ModelRig rig;
    GeneralSettingsModel model(rig.deps());
    EXPECT_FALSE(model.cameraEnabled());
    model.setCameraEnabled(true);
    EXPECT_EQ(rig.defaults->storedBool(QStringLiteral("vantrel.cameraEnabled")), true);

    const QPalette start = QGuiApplication::palette();
    rig.defaults->setString(AppearanceMode::defaultsKey, QStringLiteral("dark"));
    GeneralSettingsModel stored(rig.deps());
    // Opening with a stored choice changes nothing until the user picks another.
    EXPECT_EQ(stored.appearanceMode(), QStringLiteral("dark"));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), start.color(QPalette::Window));
    QSignalSpy changed(&stored, &GeneralSettingsModel::appearanceModeChanged);
    stored.setAppearanceMode(QStringLiteral("dark"));
    EXPECT_EQ(changed.count(), 0);
    stored.setAppearanceMode(QStringLiteral("light"));
    EXPECT_EQ(
        QGuiApplication::palette().color(QPalette::Window), AppearanceMode::palette(false).color(QPalette::Window));
    stored.setAppearanceMode(QStringLiteral("dark"));
    EXPECT_EQ(
        QGuiApplication::palette().color(QPalette::Window), AppearanceMode::palette(true).color(QPalette::Window));
    stored.setAppearanceMode(QStringLiteral("system"));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), start.color(QPalette::Window));
    // A foreign text follows the system as well.
    stored.setAppearanceMode(QStringLiteral("Dark"));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), start.color(QPalette::Window));
    EXPECT_EQ(rig.defaults->string(AppearanceMode::defaultsKey), QStringLiteral("Dark"));
    EXPECT_EQ(changed.count(), 4);
}

// At launch the stored choice is applied as a change in the pane applies it; with nothing stored
// the desktop's palette stays.
TEST(GeneralSettingsModel, TheStoredAppearanceIsAppliedAtLaunch)
{
    ModelRig rig;
    const QPalette start = QGuiApplication::palette();
    GeneralSettingsModel::applyStoredAppearance(*rig.defaults);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), start.color(QPalette::Window));

    rig.defaults->setString(AppearanceMode::defaultsKey, QStringLiteral("dark"));
    GeneralSettingsModel::applyStoredAppearance(*rig.defaults);
    const QPalette atLaunch = QGuiApplication::palette();
    EXPECT_EQ(atLaunch.color(QPalette::Window), AppearanceMode::palette(true).color(QPalette::Window));
    AppearanceMode::apply(AppearanceMode::systemValue);
    GeneralSettingsModel model(rig.deps());
    model.setAppearanceMode(QStringLiteral("light"));
    model.setAppearanceMode(QStringLiteral("dark"));
    EXPECT_EQ(QGuiApplication::palette(), atLaunch);

    rig.defaults->setString(AppearanceMode::defaultsKey, QStringLiteral("light"));
    GeneralSettingsModel::applyStoredAppearance(*rig.defaults);
    EXPECT_EQ(
        QGuiApplication::palette().color(QPalette::Window), AppearanceMode::palette(false).color(QPalette::Window));
    AppearanceMode::apply(AppearanceMode::systemValue);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), start.color(QPalette::Window));
}

TEST(GeneralSettingsModel, CanvasOffHidesThePanelOnlyOnTheChange)
{
    ModelRig rig;
    rig.state.setCanvasEnabled(true);
    GeneralSettingsModel model(rig.deps());
    EXPECT_EQ(rig.hides, 0);
    rig.state.setCanvasEnabled(false);
    EXPECT_EQ(rig.hides, 1);
    rig.state.setCanvasEnabled(false);
    rig.state.setCanvasEnabled(true);
    EXPECT_EQ(rig.hides, 1);
}

TEST(GeneralSettingsModel, RemoteTestStoresTheMappedOutcome)
{
    ModelRig rig;
    auto d = rig.deps();
    std::optional<RemoteGatewayProbeResult> next;
    RemoteStatus seenWhileRunning;
    GeneralSettingsModel *self = nullptr;
    d.probe = [&]() -> QCoro::Task<RemoteGatewayProbeResult> {
        seenWhileRunning = self->remoteStatus();
        auto copy = *next; // a copy: co_return moves from what it names
        co_return copy;
    };
    GeneralSettingsModel model(d);
    self = &model;
    EXPECT_EQ(model.remoteStatus(), RemoteStatus::idle());
    next = RemoteGatewayProbeResult::authProblem(RemoteGatewayAuthIssue::pairingRequired);
    ASSERT_TRUE(runVoidTask(model.testRemote()));
    EXPECT_EQ(seenWhileRunning, RemoteStatus::checking());
    EXPECT_EQ(model.remoteStatus().kind, RemoteStatus::Kind::failed);
    EXPECT_TRUE(model.remoteStatus().message.startsWith(QStringLiteral("Pairing required.")));
    next = RemoteGatewayProbeResult::ok({ GatewayAuthSource::bootstrapToken });
    ASSERT_TRUE(runVoidTask(model.testRemote()));
    EXPECT_EQ(model.remoteStatus(), RemoteStatus::ok({ GatewayAuthSource::bootstrapToken }));
}

TEST(GeneralSettingsModel, RemoteTestDirectAgainstTheDevelopmentGateway)
{
    GatewayRig gw;
    ASSERT_TRUE(gw.gateway);
    ModelRig rig;
    QString url = gw.gateway->url().toString();
    auto d = rig.deps();
    GatewayConnection *connection = gw.connection.get();
    d.probe = [&url, connection]() -> QCoro::Task<RemoteGatewayProbeResult> {
        RemoteGatewayProbe::Dependencies p;
        p.syncConfig = [] {};
        p.transport = [] { return RemoteTransport::direct; };
        p.remoteUrl = [&url] { return url; };
        p.settings = [] { return CommandResolver::RemoteSettings {}; };
        p.health = [connection]() -> QCoro::Task<QByteArray> {
            return connection->request(QStringLiteral("health"), std::nullopt, std::optional<double>(10000.0));
        };
        p.authSource = [connection] { return connection->authSource(); };
        auto result = co_await RemoteGatewayProbe::run(p);
        co_return result;
    };
    GeneralSettingsModel model(d);

    ASSERT_TRUE(runVoidTask(model.testRemote(), 30000));
    ASSERT_EQ(model.remoteStatus().kind, RemoteStatus::Kind::ok) << model.remoteStatus().message.toStdString();
    EXPECT_EQ(GeneralSettingsTexts::successText(model.remoteStatus().success.authSource).title,
        QStringLiteral("Connected with gateway token"));

    // The gateway refuses the token: the detail code's own text.
    runVoidTask(connection->shutdown());
    gw.gateway->rejectNextConnects(1,
        devgateway::DevGatewayRejection {
            QStringLiteral("AUTH_TOKEN_MISMATCH"), QStringLiteral("token mismatch"), false, std::nullopt });
    ASSERT_TRUE(runVoidTask(model.testRemote(), 30000));
    EXPECT_EQ(model.remoteStatus(),
        RemoteStatus::failed(QStringLiteral(
            "Gateway token mismatch. Check gateway.auth.token or VANTREL_GATEWAY_TOKEN on the gateway host.")));

    // A remote host over plain ws:// is refused before anything is sent.
    url = QStringLiteral("ws://gateway.example.com:18789");
    ASSERT_TRUE(runVoidTask(model.testRemote()));
    EXPECT_EQ(model.remoteStatus(),
        RemoteStatus::failed(
            QStringLiteral("Gateway URL must use wss:// for remote hosts (ws:// only for localhost)")));
}

TEST(GeneralSettingsModel, RemoteTestOverSshThroughARealSshd)
{
    QString whyNot;
    auto sshd = test::SshdServer::start(&whyNot);
    if (!sshd)
        VANTREL_MISSING_TOOL() << whyNot.toStdString();
    GatewayRig gw;
    ASSERT_TRUE(gw.gateway);
    ModelRig rig;
    GatewayConnection *connection = gw.connection.get();
    QString identity = sshd->clientKey();
    auto d = rig.deps();
    d.probe = [&]() -> QCoro::Task<RemoteGatewayProbeResult> {
        RemoteGatewayProbe::Dependencies p;
        p.syncConfig = [] {};
        p.transport = [] { return RemoteTransport::ssh; };
        p.remoteUrl = [] { return QString(); };
        const QString target = sshd->target();
        const QString key = identity;
        p.settings = [target, key] {
            CommandResolver::RemoteSettings settings;
            settings.target = target;
            settings.identity = key;
            return settings;
        };
        p.sshProgram = sshd->sshWrapper();
        // A login on a busy machine takes seconds: this checks what the model shows, not how
        // fast ssh is, so the limits are generous.
        p.sshTimeoutSeconds = 120.0;
        p.health = [connection]() -> QCoro::Task<QByteArray> {
            return connection->request(QStringLiteral("health"), std::nullopt, std::optional<double>(120000.0));
        };
        p.authSource = [] { return std::optional<GatewayAuthSource>(); };
        auto result = co_await RemoteGatewayProbe::run(p);
        co_return result;
    };
    GeneralSettingsModel model(d);
    ASSERT_TRUE(runVoidTask(model.testRemote(), 240000));
    ASSERT_EQ(model.remoteStatus().kind, RemoteStatus::Kind::ok) << model.remoteStatus().message.toStdString();
    EXPECT_EQ(GeneralSettingsTexts::successText(model.remoteStatus().success.authSource).title,
        QStringLiteral("Remote gateway ready"));

    identity = sshd->strangerKey();
    ASSERT_TRUE(runVoidTask(model.testRemote(), 240000));
    EXPECT_EQ(model.remoteStatus().kind, RemoteStatus::Kind::failed);
    EXPECT_TRUE(model.remoteStatus().message.startsWith(QStringLiteral("SSH check failed: ")))
        << model.remoteStatus().message.toStdString();
}

TEST(GeneralSettingsModel, ReadinessFallsBackToComputedPaths)
{
    ModelRig rig;
    auto d = rig.deps();
    GatewayConnection::SnapshotPaths reported;
    std::optional<bool> loaded;
    int checks = 0;
    d.snapshotPaths = [&reported] { return reported; };
    d.mainSessionKey = []() -> QCoro::Task<QString> { co_return QStringLiteral("agent:main:main"); };
    d.readDaemonLoaded = [&loaded]() -> QCoro::Task<std::optional<bool>> {
        auto copy = loaded;
        co_return copy;
    };
    d.computedPaths = [] {
        return VantrelRuntimePaths { QStringLiteral("/state"), QStringLiteral("/state/vantrel.json"), {}, {} };
    };
    d.checkEnvironment = [&checks]() -> QCoro::Task<GatewayEnvironmentStatus> {
        ++checks;
        GatewayEnvironmentStatus status;
        status.kind = GatewayEnvironmentKind::of(GatewayEnvironmentKind::Case::missingNode);
        status.message = QStringLiteral("Node.js is missing");
        co_return status;
    };
    GeneralSettingsModel model(d);
    ASSERT_TRUE(runVoidTask(model.runRuntimeDiagnosticsRefresh()));
    EXPECT_EQ(model.runtimeStateDir(), QStringLiteral("/state"));
    EXPECT_EQ(model.runtimeConfigPath(), QStringLiteral("/state/vantrel.json"));
    EXPECT_EQ(model.runtimeMainSessionKey(), QStringLiteral("agent:main:main"));
    EXPECT_FALSE(model.runtimeLaunchAgentLoaded());

    reported.stateDir = QStringLiteral(" /remote/state ");
    reported.configPath = QStringLiteral("");
    loaded = true;
    QSignalSpy runtime(&model, &GeneralSettingsModel::runtimeChanged);
    ASSERT_TRUE(runVoidTask(model.runGatewayStatusRefresh()));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(model.gatewayStatus().message, QStringLiteral("Node.js is missing"));
    // Every status check ends with a readiness refresh.
    EXPECT_EQ(runtime.count(), 1);
    EXPECT_EQ(model.runtimeStateDir(), QStringLiteral("/remote/state"));
    EXPECT_EQ(model.runtimeConfigPath(), QStringLiteral("/state/vantrel.json"));
    EXPECT_TRUE(model.runtimeLaunchAgentLoaded());

    // A preview pane starts nothing when shown.
    d.isPreview = true;
    GeneralSettingsModel preview(d);
    preview.paneShown();
    EXPECT_EQ(checks, 1);
}

TEST(GeneralSettingsModel, RevealLogsNamesTheSearchedFolder)
{
    ModelRig rig;
    auto d = rig.deps();
    const QString folder = rig.dir.filePath(QStringLiteral("logs"));
    std::optional<QString> best;
    d.bestLogFile = [&best] { return best; };
    d.logDir = [folder] { return folder; };
    GeneralSettingsModel model(d);
    const auto alert = model.revealLogs();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, QStringLiteral("Log file not found"));
    EXPECT_EQ(alert->text,
        QStringLiteral("Looked for vantrel logs in ") + folder
            + QStringLiteral("/.\nRun a health check or send a message to generate activity, then try again."));
    EXPECT_TRUE(rig.revealer->revealed.isEmpty());
    best = folder + QStringLiteral("/vantrel-gateway.log");
    EXPECT_FALSE(model.revealLogs());
    EXPECT_EQ(rig.revealer->revealed, QStringList { *best });
}

TEST(GeneralSettingsModel, ExportAgainstTheDevelopmentGateway)
{
    GatewayRig gw;
    ASSERT_TRUE(gw.gateway);
    gw.addHistory(QStringLiteral("agent:main:main"), QStringLiteral("hello"));
    gw.addHistory(QStringLiteral("agent:main:side"), QStringLiteral("second"));
    ModelRig rig;
    auto d = rig.deps();
    gw.wire(d);
    std::optional<QString> chosen = rig.dir.filePath(QStringLiteral("vantrel-data-export.json"));
    int asked = 0;
    d.chooseExportPath = [&]() {
        ++asked;
        return answer(chosen);
    };
    GeneralSettingsModel model(d);

    ASSERT_TRUE(runVoidTask(model.exportAllData(), 30000));
    EXPECT_EQ(model.exportStatus(), QStringLiteral("Exported successfully"));
    QFile file(*chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\"hello\""));
    EXPECT_TRUE(text.contains("\"second\""));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // The line clears itself.
    EXPECT_TRUE(test::waitUntil([&] { return !model.exportStatus().has_value(); }, 5000));

    // One history fails: the file still has both, the status says one lost its messages.
    gw.gateway->failNextRequests(QStringLiteral("chat.history"), 1);
    ASSERT_TRUE(runVoidTask(model.exportAllData(), 30000));
    EXPECT_EQ(model.exportStatus(), QStringLiteral("Exported with 1 conversation(s) missing messages"));

    // Every history fails: nothing is saved.
    const int before = asked;
    gw.gateway->failNextRequests(QStringLiteral("chat.history"), 2);
    ASSERT_TRUE(runVoidTask(model.exportAllData(), 30000));
    ASSERT_TRUE(model.exportStatus());
    EXPECT_TRUE(model.exportStatus()->startsWith(QStringLiteral("Export failed: ")))
        << model.exportStatus()->toStdString();
    EXPECT_EQ(asked, before);

    // Cancelling the save dialog leaves the line as it was.
    chosen.reset();
    ASSERT_TRUE(runVoidTask(model.exportAllData(), 30000));
    EXPECT_TRUE(model.exportStatus()->startsWith(QStringLiteral("Export failed: ")));

    // The session list fails.
    gw.gateway->failNextRequests(QStringLiteral("sessions.list"), 1);
    ASSERT_TRUE(runVoidTask(model.exportAllData(), 30000));
    EXPECT_TRUE(model.exportStatus()->startsWith(QStringLiteral("Export failed: ")));
}

TEST(GeneralSettingsModel, ClearingASuccessNeverClearsALaterExport)
{
    ModelRig rig;
    auto d = rig.deps();
    d.exportStatusLifetime = 4000ms;
    // The clearing is handed over instead of timed, so the test decides when it comes.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    d.later = [&scheduled](std::chrono::milliseconds delay, std::function<void()> work) {
        scheduled.emplace_back(delay, std::move(work));
    };
    bool failHistory = false;
    d.listSessions = []() -> QCoro::Task<chat::VantrelChatSessionsListResponse> {
        chat::VantrelChatSessionsListResponse list;
        chat::VantrelChatSessionEntry entry;
        entry.key = QStringLiteral("a");
        list.sessions.append(entry);
        co_return list;
    };
    d.chatHistory = [&failHistory](QString) -> QCoro::Task<chat::VantrelChatHistoryPayload> {
        if (failHistory)
            throw std::runtime_error("history unavailable");
        co_return chat::VantrelChatHistoryPayload {};
    };
    const QString path = rig.dir.filePath(QStringLiteral("out.json"));
    d.chooseExportPath = [path]() { return answer(path); };
    GeneralSettingsModel model(d);
    ASSERT_TRUE(runVoidTask(model.exportAllData()));
    EXPECT_EQ(model.exportStatus(), QStringLiteral("Exported successfully"));
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 4000ms);
    failHistory = true;
    ASSERT_TRUE(runVoidTask(model.exportAllData()));
    EXPECT_EQ(model.exportStatus(), QStringLiteral("Export failed: history unavailable"));
    // The first export's clearing comes; the later status stays.
    scheduled[0].second();
    EXPECT_EQ(model.exportStatus(), QStringLiteral("Export failed: history unavailable"));

    // Nor does an earlier success's clearing take a later success's line.
    failHistory = false;
    ASSERT_TRUE(runVoidTask(model.exportAllData()));
    ASSERT_TRUE(runVoidTask(model.exportAllData()));
    ASSERT_EQ(scheduled.size(), 3u);
    scheduled[1].second();
    EXPECT_EQ(model.exportStatus(), QStringLiteral("Exported successfully"));
    scheduled[2].second();
    EXPECT_EQ(model.exportStatus(), std::nullopt);
}

TEST(GeneralSettingsModel, DeleteAccountAgainstTheDevelopmentAccountService)
{
    test::AccountBench bench(false);
    ModelRig rig;
    auto d = rig.deps();
    d.auth = bench.store.get();
    d.defaults = bench.defaults;
    GeneralSettingsModel model(d);

    // Nobody signed in: nothing is sent.
    ASSERT_TRUE(runVoidTask(model.deleteAccount()));
    EXPECT_EQ(model.deleteStatus(), QStringLiteral("Not signed in"));
    EXPECT_TRUE(bench.service.requestsTo(QStringLiteral("/api/delete-account")).isEmpty());

    // A token the service does not know: 401, still signed in.
    ASSERT_TRUE(runVoidTask(bench.store->signIn(test::AccountBench::tokenExpiringAt(bench.now + 3600),
        QStringLiteral("ada@example.com"), QStringLiteral("uid-1"), std::nullopt)));
    ASSERT_TRUE(runVoidTask(model.deleteAccount(), 30000));
    EXPECT_EQ(model.deleteStatus(), QStringLiteral("Failed (status 401)"));
    EXPECT_TRUE(bench.store->isSignedIn());

    // A live session: deleted and signed out.
    const auto session = bench.service.issueSession();
    ASSERT_TRUE(runVoidTask(bench.store->signIn(
        session.idToken, QStringLiteral("ada@example.com"), QStringLiteral("uid-1"), session.refreshToken)));
    ASSERT_TRUE(runVoidTask(model.deleteAccount(), 30000));
    EXPECT_EQ(model.deleteStatus(), QStringLiteral("Account deleted"));
    EXPECT_FALSE(bench.store->isSignedIn());
    EXPECT_EQ(bench.service.deletedAccounts, 1);
    const auto requests = bench.service.requestsTo(QStringLiteral("/api/delete-account"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.last().method, QByteArray("DELETE"));
    EXPECT_EQ(requests.last().headers.value("authorization"), QByteArray("Bearer ") + session.idToken.toUtf8());
    EXPECT_TRUE(requests.last().body.isEmpty());
}

TEST(GeneralSettingsModel, DeleteAccountSendsTheTokenOnlyOverHttps)
{
    test::AccountBench bench(false);
    ASSERT_TRUE(runVoidTask(bench.store->signIn(test::AccountBench::tokenExpiringAt(bench.now + 3600),
        QStringLiteral("ada@example.com"), QStringLiteral("uid-1"), std::nullopt)));
    ModelRig rig;
    auto d = rig.deps();
    d.auth = bench.store.get();
    d.endpoints = [] {
        AccountEndpoints e = AccountEndpoints::builtIn();
        e.serviceBase = QStringLiteral("http://accounts.example.com");
        return e;
    };
    GeneralSettingsModel model(d);
    ASSERT_TRUE(runVoidTask(model.deleteAccount()));
    EXPECT_EQ(model.deleteStatus(), QStringLiteral("Failed: the account service address must use https://"));
    EXPECT_TRUE(bench.service.requests().isEmpty());
    EXPECT_TRUE(bench.store->isSignedIn());

    EXPECT_TRUE(AccountDeletion::isSafeForToken(QUrl(QStringLiteral("https://api.vantrel.ai/x"))));
    EXPECT_TRUE(AccountDeletion::isSafeForToken(QUrl(QStringLiteral("http://127.0.0.1:5/x"))));
    EXPECT_TRUE(AccountDeletion::isSafeForToken(QUrl(QStringLiteral("http://[::1]:5/x"))));
    EXPECT_TRUE(AccountDeletion::isSafeForToken(QUrl(QStringLiteral("http://localhost/x"))));
    EXPECT_FALSE(AccountDeletion::isSafeForToken(QUrl(QStringLiteral("http://10.0.0.1/x"))));
    EXPECT_FALSE(AccountDeletion::isSafeForToken(QUrl(QStringLiteral("ftp://127.0.0.1/x"))));
    const QNetworkRequest request
        = AccountDeletion::makeRequest(QUrl(QStringLiteral("https://a/x")), QStringLiteral("t"));
    EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
        int(QNetworkRequest::ManualRedirectPolicy));
}

TEST(GeneralSettingsModel, SignUpAndLegalAddresses)
{
    test::AccountBench bench(false);
    ModelRig rig;
    auto d = rig.deps();
    d.defaults = bench.defaults;
    d.signInAttempts = &bench.attempts;
    QList<QUrl> opened;
    d.openUrl = [&opened](const QUrl &url) { opened.append(url); };
    GeneralSettingsModel model(d);
    model.openSignUp();
    ASSERT_EQ(opened.size(), 1);
    const QString text = opened[0].toString();
    EXPECT_TRUE(text.startsWith(bench.service.baseUrl()
        + QStringLiteral("/auth/signup?source=mac-app&callback=vantrel://auth/callback&state=")))
        << text.toStdString();
    EXPECT_TRUE(bench.attempts.hasPending());
    const QString state = QUrlQuery(opened[0]).queryItemValue(QStringLiteral("state"));
    EXPECT_TRUE(bench.attempts.consume(state));
    model.openLegal(QStringLiteral("/cookies"));
    EXPECT_EQ(opened.last(), QUrl(bench.service.baseUrl() + QStringLiteral("/cookies")));
}
