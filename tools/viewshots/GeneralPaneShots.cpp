// The General settings pane in each place the gateway can run: local (installer states,
// readiness, health row), hosted, remote over SSH (advanced group open, discovered gateways,
// a failed test) and remote direct (a passed test); signed in and out; an export status and
// the account deletion alert; standard dialogs under each appearance choice. Stores are fed fixed answers; a fake
// DNS-SD browser stands in for the network.
#include "DesktopShortcutScenes.h"
#include "FakeDnsServices.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/GeneralPane/AppearanceMode.h"
#include "Vantrel/GeneralPane/Widgets/CLIInstallPromptBox.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "ViewShots.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

using namespace vantrel;

namespace {

const QByteArray healthyPayload = R"({"ok":true,"ts":1,"durationMs":12,"channels":{"telegram":{"configured":true,
  "linked":true},"discord":{"configured":true,"linked":true}},"channelOrder":["telegram","discord"],
  "channelLabels":{},"heartbeatSeconds":30,"sessions":{"path":"/x","count":14,"recent":[]}})";

struct PaneWorld : test::FakeDnsServices
{
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    AppState state { true };
    std::unique_ptr<HealthStore> health;
    std::unique_ptr<AuthStore> auth;
    RemoteGatewayProbeResult probeResult = RemoteGatewayProbeResult::failed(QString());
    GatewayEnvironmentStatus environment;
    std::unique_ptr<GeneralSettings> pane;

    explicit PaneWorld(std::optional<QByteArray> healthPayload)
    {
        KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
        HealthStore::Dependencies healthDeps;
        healthDeps.health = [healthPayload](double) -> QCoro::Task<QByteArray> {
            if (!healthPayload)
                throw std::runtime_error("Could not connect to gateway at 127.0.0.1:18789");
            auto copy = *healthPayload; // a copy: co_return moves from what it names
            co_return copy;
        };
        health = std::make_unique<HealthStore>(healthDeps);
        auth = std::make_unique<AuthStore>(defaults);
        environment.kind = GatewayEnvironmentKind::of(GatewayEnvironmentKind::Case::ok);
        environment.message = QStringLiteral("Gateway 2026.2.1 and Node 22.12.0 are ready.");
        environment.nodeVersion = QStringLiteral("22.12.0");
        environment.gatewayVersion = QStringLiteral("2026.2.1");
        environment.requiredGateway = QStringLiteral("2026.2.1");
    }

    void signIn(const QString &email)
    {
        runDetached(auth->signIn(QStringLiteral("eyJhbGciOiJub25lIn0.eyJleHAiOjQxMDI0NDQ4MDB9.sig"), email,
                        QStringLiteral("uid-1"), std::nullopt),
            QStringLiteral("sign in"));
        viewshots::ShotContext::waitFor([this] { return auth->isSignedIn(); }, 2000);
    }

    std::function<void(GeneralSettings::Dependencies &)> adjust;

    void build()
    {
        runDetached(health->refresh(false), QStringLiteral("refresh the health"));
        viewshots::ShotContext::waitFor([this] { return !health->isRefreshing(); }, 2000);
        GeneralSettings::Dependencies deps;
        deps.model.state = &state;
        deps.model.health = health.get();
        deps.model.auth = auth.get();
        deps.model.defaults = defaults;
        deps.model.probe = [this]() -> QCoro::Task<RemoteGatewayProbeResult> {
            auto copy = probeResult;
            co_return copy;
        };
        deps.model.checkEnvironment = [this]() -> QCoro::Task<GatewayEnvironmentStatus> {
            auto copy = environment;
            co_return copy;
        };
        deps.model.snapshotPaths = [] { return GatewayConnection::SnapshotPaths {}; };
        deps.model.mainSessionKey = []() -> QCoro::Task<QString> { co_return QStringLiteral("agent:main:main"); };
        deps.model.readDaemonLoaded = []() -> QCoro::Task<std::optional<bool>> { co_return true; };
        deps.model.computedPaths = [] {
            return VantrelRuntimePaths { QStringLiteral("/home/ada/.vantrel"),
                QStringLiteral("/home/ada/.vantrel/vantrel.json"), {}, {} };
        };
        deps.makeDiscovery = [this] { return std::make_unique<GatewayDiscoveryModel>(options()); };
        QVariantMap info;
        info.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.4.0"));
        info.insert(QStringLiteral("CFBundleVersion"), QStringLiteral("412"));
        deps.info = info;
        deps.now = [] { return QDateTime::currentDateTimeUtc(); };
        if (adjust)
            adjust(deps);
        pane = std::make_unique<GeneralSettings>(std::move(deps));
        pane->resize(680, 2100);
    }

    // Shows the pane so its refreshes run and the remote card starts discovery.
    void show()
    {
        pane->show();
        viewshots::ShotContext::settle();
        fit();
    }

    // The whole page in one picture: as tall as its content.
    void fit()
    {
        if (auto *scroll = pane->findChild<QScrollArea *>())
            pane->resize(680, scroll->widget()->sizeHint().height() + 4);
        viewshots::ShotContext::settle();
    }

    void announceGateways()
    {
        if (browsers.isEmpty() || !browsers.at(0))
            return;
        browsers.at(0)->emitState({ DnsBrowserState::Kind::ready, {} });
        QList<GatewayEndpoint> endpoints;
        const QStringList names { QStringLiteral("Studio"), QStringLiteral("build-box"),
            QStringLiteral("Kitchen Mini") };
        for (const QString &name : names) {
            GatewayEndpoint endpoint;
            endpoint.name = name;
            endpoint.type = QStringLiteral("_vantrel-gw._tcp");
            endpoint.domain = QStringLiteral("local.");
            endpoints.append(endpoint);
        }
        browsers.at(0)->emitResults(endpoints);
        viewshots::ShotContext::waitFor([this, &names] { return resolvers.size() >= names.size(); }, 2000);
        const QStringList hosts { QStringLiteral("studio.local."), QStringLiteral("build-box.local."),
            QStringLiteral("kitchen-mini.local.") };
        for (qsizetype i = 0; i < hosts.size() && i < resolvers.size(); ++i)
            if (FakeDnsServiceResolver *resolver = resolvers.at(i))
                resolver->emitResolved({ hosts.at(i), 18789, {} });
        viewshots::ShotContext::settle();
    }

    void runTest()
    {
        pane->model().startRemoteTest();
        viewshots::ShotContext::settle();
    }
};

} // namespace

VANTREL_VIEW_SHOT("general-local-signed-out")
{
    PaneWorld world(std::nullopt);
    world.state.setConnectionMode(ConnectionMode::local);
    world.environment.kind = GatewayEnvironmentKind::of(GatewayEnvironmentKind::Case::missingNode);
    world.environment.message = QStringLiteral("Node.js 22 or newer is required to run the gateway.");
    world.environment.nodeVersion.reset();
    world.environment.gatewayVersion = QStringLiteral("2026.1.4");
    world.environment.requiredGateway = QStringLiteral("2026.2.1");
    world.build();
    world.show();
    shot.save(world.pane.get(), QStringLiteral("general-local-signed-out"));
}

// On a Wayland session the pane says which keys the desktop gave the chat and the window, or
// which commands to bind where it has no shortcut service.
static void shootWaylandShortcuts(viewshots::ShotContext &shot, bool withService, const QString &name)
{
    viewshots::DesktopShortcutScene shortcuts(withService);
    PaneWorld world(std::nullopt);
    world.state.setConnectionMode(ConnectionMode::local);
    world.build();
    world.show();
    shot.save(world.pane.get(), name);
}

VANTREL_VIEW_SHOT("general-wayland-portal")
{
    shootWaylandShortcuts(shot, true, QStringLiteral("general-wayland-portal"));
}

VANTREL_VIEW_SHOT("general-wayland-no-service")
{
    shootWaylandShortcuts(shot, false, QStringLiteral("general-wayland-no-service"));
}

VANTREL_VIEW_SHOT("general-local-signed-in")
{
    PaneWorld world(healthyPayload);
    world.signIn(QStringLiteral("ada@example.com"));
    world.state.setConnectionMode(ConnectionMode::local);
    world.build();
    world.show();
    shot.save(world.pane.get(), QStringLiteral("general-local-signed-in"));
}

VANTREL_VIEW_SHOT("general-hosted")
{
    PaneWorld world(healthyPayload);
    world.signIn(QStringLiteral("grace@example.com"));
    world.state.setConnectionMode(ConnectionMode::cloud);
    world.build();
    world.show();
    shot.save(world.pane.get(), QStringLiteral("general-hosted"));
}

VANTREL_VIEW_SHOT("general-remote-ssh")
{
    PaneWorld world(std::nullopt);
    world.state.setConnectionMode(ConnectionMode::remote);
    world.state.setRemoteTransport(RemoteTransport::ssh);
    world.state.setRemoteTarget(QStringLiteral("ada@build-box.local"));
    world.state.setRemoteIdentity(QStringLiteral("/home/ada/.ssh/id_ed25519"));
    world.probeResult = RemoteGatewayProbeResult::failed(
        QStringLiteral("SSH check failed: ada@build-box.local: Permission denied (publickey,password). (exit 255)"));
    world.build();
    world.show();
    world.pane->setAdvancedExpanded(true);
    world.fit();
    world.announceGateways();
    world.runTest();
    world.fit();
    shot.save(world.pane.get(), QStringLiteral("general-remote-ssh"));
}

VANTREL_VIEW_SHOT("general-remote-ssh-invalid")
{
    PaneWorld world(std::nullopt);
    world.state.setConnectionMode(ConnectionMode::remote);
    world.state.setRemoteTransport(RemoteTransport::ssh);
    world.state.setRemoteTarget(QStringLiteral("ada@build-box -p 22"));
    world.build();
    world.show();
    shot.save(world.pane.get(), QStringLiteral("general-remote-ssh-invalid"));
}

VANTREL_VIEW_SHOT("general-remote-direct")
{
    PaneWorld world(healthyPayload);
    world.signIn(QStringLiteral("ada@example.com"));
    world.state.setConnectionMode(ConnectionMode::remote);
    world.state.setRemoteTransport(RemoteTransport::direct);
    world.state.setRemoteUrl(QStringLiteral("wss://studio.tailnet-name.ts.net"));
    world.probeResult = RemoteGatewayProbeResult::ok({ GatewayAuthSource::deviceToken });
    world.build();
    world.show();
    world.announceGateways();
    world.runTest();
    world.fit();
    shot.save(world.pane.get(), QStringLiteral("general-remote-direct"));
}

VANTREL_VIEW_SHOT("general-remote-direct-refused")
{
    PaneWorld world(std::nullopt);
    world.state.setConnectionMode(ConnectionMode::remote);
    world.state.setRemoteTransport(RemoteTransport::direct);
    world.state.setRemoteUrl(QStringLiteral("wss://studio.tailnet-name.ts.net"));
    world.state.setRemoteTokenUnsupported(true);
    world.probeResult = RemoteGatewayProbeResult::authProblem(RemoteGatewayAuthIssue::tokenMismatch);
    world.build();
    world.show();
    world.runTest();
    world.fit();
    shot.save(world.pane.get(), QStringLiteral("general-remote-direct-refused"));
}

VANTREL_VIEW_SHOT("general-delete-alert")
{
    PaneWorld world(healthyPayload);
    world.signIn(QStringLiteral("ada@example.com"));
    world.state.setConnectionMode(ConnectionMode::unconfigured);
    world.build();
    world.show();
    world.pane->showDeleteConfirmation();
    viewshots::ShotContext::settle();
    if (QWidget *alert = world.pane->deleteConfirmation())
        shot.save(alert, QStringLiteral("general-delete-alert"));
}

VANTREL_VIEW_SHOT("general-data")
{
    PaneWorld world(healthyPayload);
    world.signIn(QStringLiteral("ada@example.com"));
    world.state.setConnectionMode(ConnectionMode::unconfigured);
    world.adjust = [](GeneralSettings::Dependencies &deps) {
        deps.model.listSessions = []() -> QCoro::Task<chat::VantrelChatSessionsListResponse> {
            chat::VantrelChatSessionsListResponse list;
            for (const QString &key : { QStringLiteral("agent:main:main"), QStringLiteral("cron:digest") }) {
                chat::VantrelChatSessionEntry entry;
                entry.key = key;
                list.sessions.append(entry);
            }
            co_return list;
        };
        deps.model.chatHistory = [](QString key) -> QCoro::Task<chat::VantrelChatHistoryPayload> {
            if (key.startsWith(QStringLiteral("cron:")))
                throw std::runtime_error("chat.history: UNAVAILABLE");
            co_return chat::VantrelChatHistoryPayload {};
        };
        deps.chooseExportPath = [](QWidget *) -> QCoro::Task<std::optional<QString>> {
            co_return QDir::temp().filePath(QStringLiteral("vantrel-viewshot-export.json"));
        };
        deps.model.endpoints = [] {
            AccountEndpoints endpoints = AccountEndpoints::builtIn();
            endpoints.serviceBase = QStringLiteral("http://127.0.0.1:9");
            return endpoints;
        };
    };
    world.build();
    world.show();
    runDetached(world.pane->model().exportAllData(), QStringLiteral("View shots: export all data"));
    runDetached(world.pane->model().deleteAccount(), QStringLiteral("View shots: delete account"));
    viewshots::ShotContext::waitFor([&world] { return world.pane->model().deleteStatus().has_value(); }, 3000);
    world.fit();
    shot.save(world.pane.get(), QStringLiteral("general-data"));
}

// The command-line tool prompt as the app opens it (at launch or on a mode change in local mode),
// shot as the user sees it once its guard is over, as the other guarded prompts are.
VANTREL_VIEW_SHOT("cli-install-prompt")
{
    CLIInstallPromptBox presenter([] {}, std::chrono::milliseconds(0));
    auto answer = presenter.ask();
    QMessageBox *box = nullptr;
    viewshots::ShotContext::waitFor(
        [&box] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *candidate = qobject_cast<QMessageBox *>(widget);
                    candidate && candidate->isVisible() && candidate->text() == CLIInstallPromptBox::title())
                    box = candidate;
            }
            return box != nullptr;
        },
        2000);
    if (!box)
        return;
    shot.save(box, QStringLiteral("cli-install-prompt"));
    box->reject();
    viewshots::ShotContext::settle();
}

// Standard dialogs under each appearance chosen in General, on this run's desktop palette: the
// account deletion alert, the export's file dialog and an input dialog are dark with "Dark"
// and light with "Light", whichever the desktop is.
VANTREL_VIEW_SHOT("appearance-dialogs")
{
    for (const QString &choice : { QStringLiteral("dark"), QStringLiteral("light") }) {
        AppearanceMode::apply(choice);
        const QString prefix = QStringLiteral("appearance-") + choice + QLatin1Char('-');
        PaneWorld world(healthyPayload);
        world.signIn(QStringLiteral("ada@example.com"));
        world.state.setConnectionMode(ConnectionMode::unconfigured);
        world.adjust = [](GeneralSettings::Dependencies &deps) {
            deps.model.listSessions = []() -> QCoro::Task<chat::VantrelChatSessionsListResponse> {
                chat::VantrelChatSessionsListResponse list;
                chat::VantrelChatSessionEntry entry;
                entry.key = QStringLiteral("agent:main:main");
                list.sessions.append(entry);
                co_return list;
            };
            deps.model.chatHistory = [](QString) -> QCoro::Task<chat::VantrelChatHistoryPayload> {
                co_return chat::VantrelChatHistoryPayload {};
            };
        };
        world.build();
        world.show();

        world.pane->showDeleteConfirmation();
        viewshots::ShotContext::settle();
        if (QWidget *alert = world.pane->deleteConfirmation()) {
            shot.save(alert, prefix + QStringLiteral("delete-alert"));
            alert->close();
        }

        runDetached(world.pane->model().exportAllData(), QStringLiteral("View shots: export all data"));
        QFileDialog *files = nullptr;
        viewshots::ShotContext::waitFor(
            [&] { return (files = world.pane->findChild<QFileDialog *>()) && files->isVisible(); }, 3000);
        if (files) {
            files->resize(720, 460);
            shot.save(files, prefix + QStringLiteral("export-dialog"));
            files->reject();
        }

        auto *input = new QInputDialog(world.pane.get());
        input->setAttribute(Qt::WA_DeleteOnClose);
        input->setWindowTitle(QStringLiteral("Rename Conversation"));
        input->setLabelText(QStringLiteral("Name"));
        input->setTextValue(QStringLiteral("Morning digest"));
        input->open();
        shot.save(input, prefix + QStringLiteral("input"));
        input->reject();
        viewshots::ShotContext::settle();
    }
    AppearanceMode::apply(AppearanceMode::systemValue);
}
