// The onboarding window: the welcome page, and the wizard page in every card state and with
// every step type of the development gateway's scripted wizard.
#include "DevGatewayWizardHandlers.h"
#include "Vantrel/Onboarding/Widgets/OnboardingView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelProtocol/Json.h"
#include "ViewShots.h"

#include <QTemporaryDir>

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
        auto task = wizard().startIfNeeded(ConnectionMode::local, std::nullopt);
        Q_UNUSED(task);
        ShotContext::waitFor([this] { return !wizard().isStarting() || start == Start::hang; }, 2000);
        ShotContext::settle(120);
    }
};

} // namespace

VANTREL_VIEW_SHOT("onboarding-welcome")
{
    OnboardingWorld world;
    world.window->show();
    ShotContext::settle(200);
    shot.save(world.window.get(), QStringLiteral("onboarding-welcome"));
}

VANTREL_VIEW_SHOT("onboarding-wizard")
{
    OnboardingWorld world;
    world.window->show();
    ShotContext::settle(100);
    world.window->flow().selectPosition(3);
    ShotContext::settle(800);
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
    ShotContext::settle(120);
    shot.save(world.window.get(), QStringLiteral("onboarding-wizard-ended"));
    // Complete: shown when the wizard finished while another page was shown.
    world.window->flow().selectPosition(2);
    world.restart(OnboardingWorld::Start::done);
    world.window->flow().selectPosition(3);
    ShotContext::settle(800);
    shot.save(world.window.get(), QStringLiteral("onboarding-wizard-complete"));
}
