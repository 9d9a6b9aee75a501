// The onboarding window: the welcome page, and the wizard page in every card state and with
// every step type of the development gateway's scripted wizard, also with the keyboard on each
// step's first control.
#include "DevGatewayWizardHandlers.h"
#include "FakeDnsServices.h"
#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingConnectionPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWizardPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWizardStepView.h"
#include "Vantrel/State/AppState.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelProtocol/Json.h"
#include "ViewShots.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace vantrel;
using protocol::AnyCodable;
using viewshots::ShotContext;

namespace {

// A window in local mode whose wizard answers from a script the shot sets.
struct OnboardingWorld
{
    QTemporaryDir home;
    ConnectionMode mode = ConnectionMode::local;
    bool signedIn = true;
    // What the next start answers: a step of the script, done, a failure, or nothing (hangs).
    enum class Start { step, done, fail, hang };
    Start start = Start::step;
    int stepIndex = 0;
    std::shared_ptr<AsyncPromise<bool>> hang = AsyncPromise<bool>::create();
    std::unique_ptr<OnboardingWindow> window;

    OnboardingWorld()
    {
        OnboardingWindow::Dependencies d;
        d.flow.connectionMode = [this] { return mode; };
        d.flow.isSignedIn = [this] { return signedIn; };
        d.flow.wizard.request = [this](QString method, AnyCodable::Object) -> QCoro::Task<QByteArray> {
            if (method == QLatin1String("wizard.next"))
                co_return QByteArray(R"({"done":false,"status":"cancelled"})");
            if (start == Start::hang) {
                const auto gate = hang;
                co_await gate->wait();
            }
            if (start == Start::fail)
                throw GatewayResponseError(QStringLiteral("wizard.start"), QStringLiteral("UNAVAILABLE"),
                    QStringLiteral("The gateway is still loading its plugins. Try again in a moment."), std::nullopt);
            if (start == Start::done)
                co_return QByteArray(R"({"sessionId":"s","done":true})");
            AnyCodable::Object result { { QStringLiteral("sessionId"), QStringLiteral("s") },
                { QStringLiteral("done"), false },
                { QStringLiteral("step"), devgateway::wizard::wizardScript().at(std::size_t(stepIndex)) } };
            co_return protocol::Json::serialize(AnyCodable(result)).value_or(QByteArray());
        };
        d.flow.wizard.activateLocalGateway = [] {};
        d.flow.wizard.waitForGatewayReady = [](double) -> QCoro::Task<bool> { co_return true; };
        d.flow.wizard.loadConfig = [] { return AnyCodable::Object {}; };
        d.workspace.loadConfig = []() -> QCoro::Task<AnyCodable::Object> { co_return AnyCodable::Object {}; };
        d.workspace.saveConfig = [](AnyCodable::Object) -> QCoro::Task<void> { co_return; };
        d.workspace.defaultFolder = [this] { return home.filePath(QStringLiteral("workspace")); };
        d.workspace.connectionMode = [this] { return mode; };
        window = std::make_unique<OnboardingWindow>(std::move(d));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }

    OnboardingWizardModel &wizard() { return window->flow().wizard(); }
    void restart(Start how, int index = 0)
    {
        start = how;
        stepIndex = index;
        wizard().reset();
        runDetached(
            wizard().startIfNeeded(ConnectionMode::local, std::nullopt), QStringLiteral("view shots: wizard start"));
        ShotContext::waitFor([this] { return !wizard().isStarting() || start == Start::hang; }, 2000);
        ShotContext::settle();
    }
};

} // namespace

VANTREL_VIEW_SHOT("onboarding-welcome")
{
    OnboardingWorld world;
    world.window->show();
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-welcome"));
}

// Brought forward because the user asked for Settings while onboarding runs.
VANTREL_VIEW_SHOT("onboarding-request-note")
{
    OnboardingWorld world;
    world.window->show();
    world.window->showRequestNote(AppWindowRouter::onboardingNote(AppWindowRouter::WindowRequest::settings));
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-request-note"));
}

VANTREL_VIEW_SHOT("onboarding-wizard")
{
    OnboardingWorld world;
    world.window->show();
    ShotContext::settle();
    world.window->flow().selectPosition(3);
    ShotContext::settle();
    const auto &script = devgateway::wizard::wizardScript();
    for (int i = 0; i < int(script.size()); ++i) {
        world.restart(OnboardingWorld::Start::step, i);
        shot.save(world.window.get(),
            QStringLiteral("onboarding-wizard-step-")
                + script.at(std::size_t(i)).find(QStringLiteral("id"))->asString());
    }
    world.restart(OnboardingWorld::Start::fail);
    shot.save(world.window.get(), QStringLiteral("onboarding-wizard-error"));
    world.restart(OnboardingWorld::Start::hang);
    shot.save(world.window.get(), QStringLiteral("onboarding-wizard-starting"));
    world.hang->resolve(true);
    world.restart(OnboardingWorld::Start::step, 0);
    auto submit = world.wizard().submit(*world.wizard().currentStep(), std::nullopt);
    Q_UNUSED(submit);
    ShotContext::waitFor([&] { return !world.wizard().isSubmitting(); }, 2000);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-wizard-ended"));
    // Complete: shown when the wizard finished while another page was shown.
    world.window->flow().selectPosition(2);
    world.restart(OnboardingWorld::Start::done);
    world.window->flow().selectPosition(3);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-wizard-complete"));
}

namespace {

// The connection page over a discovery model fed by fake DNS-SD and a scripted remote check.
struct ConnectionWorld : test::FakeDnsServices
{
    AppState state { true };
    std::unique_ptr<GatewayDiscoveryModel> discovery;
    RemoteGatewayProbeResult answer = RemoteGatewayProbeResult::ok({ GatewayAuthSource::sharedToken });
    std::unique_ptr<OnboardingConnection> connection;
    QWidget frame;

    ConnectionWorld()
    {
        discovery = std::make_unique<GatewayDiscoveryModel>(options());
        discovery->start();
        browsers[0]->emitState({ DnsBrowserState::Kind::ready, {} });
        state.setConnectionMode(ConnectionMode::local);
        OnboardingConnection::Dependencies d;
        d.state = &state;
        d.runProbe = [this]() -> QCoro::Task<RemoteGatewayProbeResult> {
            RemoteGatewayProbeResult result = answer;
            co_return result;
        };
        d.configWriter.setRemoteGatewayUrl = [](const QString &, qint64) {};
        d.configWriter.clearRemoteGatewayUrl = [] {};
        d.loginName = [] { return QStringLiteral("ada"); };
        connection = std::make_unique<OnboardingConnection>(std::move(d));
        frame.setPalette(VantrelTheme::palette());
        frame.setAutoFillBackground(true);
        QPalette background = frame.palette();
        background.setColor(QPalette::Window, VantrelTheme::bgPrimary());
        frame.setPalette(background);
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 20, 0, 0);
        layout->addWidget(
            OnboardingChrome::pageFrame(new OnboardingConnectionPage(*connection, discovery.get(), state)));
        frame.resize(630, 760);
    }

    void announce(int count)
    {
        QList<GatewayEndpoint> endpoints;
        const QStringList names { QStringLiteral("Atelier"), QStringLiteral("build-box-gateway"),
            QStringLiteral("Kitchen Mini"), QStringLiteral("office_workstation_with_a_rather_long_name"),
            QStringLiteral("Studio"), QStringLiteral("Garage"), QStringLiteral("Attic") };
        for (int i = 0; i < count; ++i) {
            GatewayEndpoint endpoint;
            endpoint.name = names.value(i);
            endpoint.type = QStringLiteral("_vantrel-gw._tcp");
            endpoint.domain = QStringLiteral("local.");
            endpoints.append(endpoint);
        }
        browsers[0]->emitResults(endpoints);
        ShotContext::waitFor([&] { return resolvers.size() == count; }, 2000);
        for (int i = 0; i < count; ++i)
            resolvers[i]->emitResolved(
                { names.value(i).toLower() + QStringLiteral(".local."), quint16(i == 1 ? 443 : 18789),
                    i == 2 ? QMap<QString, QString> { { QStringLiteral("sshPort"), QStringLiteral("2222") } }
                           : QMap<QString, QString> {} });
        ShotContext::waitFor([&] { return discovery->gateways().size() == count; }, 2000);
        ShotContext::settle();
    }
};

} // namespace

// The keyboard on each kind of step's first control, as after the answer to the step before.
VANTREL_VIEW_SHOT("onboarding-wizard-focus")
{
    OnboardingWorld world;
    world.window->show();
    world.window->activateWindow();
    ShotContext::settle();
    world.window->flow().selectPosition(3);
    ShotContext::settle();
    const auto &script = devgateway::wizard::wizardScript();
    for (int i = 0; i < int(script.size()); ++i) {
        world.restart(OnboardingWorld::Start::step, i);
        auto *page = world.window->view()->pageWidget(OnboardingPage::wizard)->findChild<OnboardingWizardPage *>();
        if (!page || !page->stepView())
            continue;
        page->stepView()->focusFirstControl();
        ShotContext::settle();
        shot.save(world.window.get(),
            QStringLiteral("onboarding-wizard-focus-")
                + script.at(std::size_t(i)).find(QStringLiteral("id"))->asString());
    }
}

VANTREL_VIEW_SHOT("onboarding-connection")
{
    ConnectionWorld world;
    world.frame.show();
    ShotContext::settle();
    shot.save(&world.frame, QStringLiteral("onboarding-connection-empty"));
    // No Avahi daemon: the line says so in words and nothing turns.
    for (const auto &browser : std::as_const(world.browsers)) {
        if (browser)
            browser->emitState({ DnsBrowserState::Kind::failed, QStringLiteral("unknown (-65537)"), true });
    }
    ShotContext::settle();
    shot.save(&world.frame, QStringLiteral("onboarding-connection-no-avahi"));
    for (const auto &browser : std::as_const(world.browsers)) {
        if (browser)
            browser->emitState({ DnsBrowserState::Kind::ready, {} });
    }
    world.announce(7);
    shot.save(&world.frame, QStringLiteral("onboarding-connection-list"));
    world.state.setRemoteTransport(RemoteTransport::direct);
    world.connection->selectRemoteGateway(world.discovery->gateways().at(1));
    auto ready = world.connection->probeRemoteConnection();
    Q_UNUSED(ready);
    ShotContext::settle();
    shot.save(&world.frame, QStringLiteral("onboarding-connection-remote-ready"));
    world.answer = RemoteGatewayProbeResult::authProblem(RemoteGatewayAuthIssue::pairingRequired);
    auto pairing = world.connection->probeRemoteConnection();
    Q_UNUSED(pairing);
    ShotContext::settle();
    shot.save(&world.frame, QStringLiteral("onboarding-connection-remote-pairing"));
    world.answer = RemoteGatewayProbeResult::authProblem(RemoteGatewayAuthIssue::tokenRequired);
    auto token = world.connection->probeRemoteConnection();
    Q_UNUSED(token);
    ShotContext::settle();
    shot.save(&world.frame, QStringLiteral("onboarding-connection-remote-token"));
}
