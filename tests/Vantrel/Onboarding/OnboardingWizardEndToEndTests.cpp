// The setup wizard end to end: the onboarding flow and its wizard model through the app's
// gateway connection against the development gateway's scripted wizard on loopback.
#include "DevGateway.h"
#include "DevGatewayWizardHandlers.h"
#include "Vantrel/Onboarding/OnboardingFlow.h"
#include "Vantrel/Onboarding/OnboardingWizardStep.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;
namespace P = OnboardingPage;

namespace {

struct WizardRig
{
    test::IsolatedEnvironment isolated;
    QString token = QStringLiteral("wizard-token");
    std::unique_ptr<DevGateway> gateway { DevGateway::start(0, token, QString()) };
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<OnboardingFlow> flow;
    int finishes = 0;

    WizardRig()
    {
        connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
        OnboardingFlow::Dependencies d;
        d.connectionMode = [] { return ConnectionMode::local; };
        d.isSignedIn = [] { return true; };
        d.finishOnboarding = [this] { ++finishes; };
        d.wizard.request = [this](QString method, AnyCodable::Object params) -> QCoro::Task<QByteArray> {
            return connection->request(std::move(method), std::move(params));
        };
        d.wizard.activateLocalGateway = [] {};
        d.wizard.waitForGatewayReady = [](double) -> QCoro::Task<bool> { co_return true; };
        // The gateway and the app share one configuration.
        d.wizard.loadConfig = [this] { return gateway->state().config; };
        flow = std::make_unique<OnboardingFlow>(std::move(d));
    }

    OnboardingWizardModel &wizard() { return flow->wizard(); }

    void start(std::optional<QString> workspace = std::nullopt)
    {
        ASSERT_TRUE(runVoidTask(wizard().startIfNeeded(ConnectionMode::local, std::move(workspace))));
    }
    QString stepId() const { return flow->wizard().currentStep() ? flow->wizard().currentStep()->id : QString(); }
    // Answers the current step with the value its inputs give, after `edit` changed them.
    void answer(const std::function<void(OnboardingWizardStepInput &)> &edit = {})
    {
        const protocol::WizardStep step = *wizard().currentStep();
        OnboardingWizardStepInput input = onboardingWizardInitialInput(step);
        if (edit)
            edit(input);
        ASSERT_TRUE(runVoidTask(wizard().submit(step, onboardingWizardAnswerValue(step, input))));
    }
    QList<AnyCodable> answers() const
    {
        return { gateway->state().wizardAnswers.begin(), gateway->state().wizardAnswers.end() };
    }
};

const AnyCodable *answerField(const AnyCodable &recorded, const char *key)
{
    return recorded.find(QString::fromLatin1(key));
}

} // namespace

TEST(OnboardingWizardEndToEnd, TheWholeRoadThroughTheGateway)
{
    WizardRig rig;
    ASSERT_TRUE(rig.gateway);
    // The final result carries no status: done alone finishes the wizard.
    rig.gateway->state().wizardFinalStatus = std::nullopt;
    rig.flow->appear();
    rig.flow->selectPosition(3);
    ASSERT_EQ(rig.flow->activePage(), P::wizard);

    rig.start(QStringLiteral("~/agent"));
    EXPECT_EQ(rig.gateway->state().lastParams.at(QStringLiteral("wizard.start")),
        AnyCodable(AnyCodable::Object { { QStringLiteral("mode"), QStringLiteral("local") },
            { QStringLiteral("workspace"), QStringLiteral("~/agent") } }));
    EXPECT_EQ(rig.stepId(), QStringLiteral("welcome"));
    EXPECT_EQ(rig.wizard().status(), QStringLiteral("running"));
    EXPECT_TRUE(rig.flow->isWizardBlocking());

    rig.answer(); // note
    EXPECT_EQ(rig.stepId(), QStringLiteral("provider"));
    // The gateway lost the session: one restart, from the first step again.
    const QString firstSession = *rig.wizard().sessionId();
    rig.gateway->state().wizardLoseSessions = 1;
    rig.answer();
    ASSERT_TRUE(waitUntil([&] { return rig.stepId() == QStringLiteral("welcome") && !rig.wizard().isStarting(); }));
    EXPECT_NE(*rig.wizard().sessionId(), firstSession);
    EXPECT_FALSE(rig.wizard().errorMessage());
    EXPECT_EQ(rig.gateway->state()
                  .lastParams.at(QStringLiteral("wizard.start"))
                  .find(QStringLiteral("workspace"))
                  ->asString(),
        QStringLiteral("~/agent"));

    rig.answer();
    // "Decide later" has a null value, answered as null.
    rig.answer([](OnboardingWizardStepInput &input) { input.selectedIndex = 2; });
    EXPECT_EQ(rig.stepId(), QStringLiteral("apiKey"));
    EXPECT_TRUE(rig.wizard().currentStep()->sensitive.value_or(false));
    rig.answer([](OnboardingWizardStepInput &input) { input.textValue = QStringLiteral("sk-secret"); });
    rig.answer(); // agent name, as offered
    rig.answer([](OnboardingWizardStepInput &input) { input.selectedIndices = { 2, 0 }; });
    rig.answer([](OnboardingWizardStepInput &input) { input.confirmValue = false; });
    EXPECT_EQ(rig.stepId(), QStringLiteral("healthCheck"));
    rig.answer();
    EXPECT_EQ(rig.stepId(), QStringLiteral("apply"));
    EXPECT_TRUE(rig.flow->isWizardBlocking());
    rig.answer();

    // Done: the flow left the wizard page by itself.
    EXPECT_EQ(rig.wizard().status(), QStringLiteral("done"));
    EXPECT_FALSE(rig.wizard().sessionId());
    EXPECT_EQ(rig.flow->activePage(), P::permissions);

    const QList<AnyCodable> answers = rig.answers();
    // The lost answer is not among them; the run began again with the welcome note.
    ASSERT_EQ(answers.size(), 9);
    EXPECT_FALSE(answerField(answers[0], "value"));
    EXPECT_EQ(answerField(answers[1], "stepId")->asString(), QStringLiteral("welcome"));
    EXPECT_EQ(*answerField(answers[2], "value"), AnyCodable());
    EXPECT_EQ(*answerField(answers[3], "value"), AnyCodable(QStringLiteral("sk-secret")));
    EXPECT_EQ(*answerField(answers[4], "value"), AnyCodable(QStringLiteral("Vantrel")));
    EXPECT_EQ(*answerField(answers[5], "value"),
        AnyCodable(AnyCodable::Array { QStringLiteral("whatsapp"), QStringLiteral("discord") }));
    EXPECT_EQ(*answerField(answers[6], "value"), AnyCodable(false));
    EXPECT_EQ(*answerField(answers[7], "value"), AnyCodable(true));
    EXPECT_FALSE(answerField(answers[8], "value"));
    // The finished run is in the configuration, without the answers.
    const auto wizardConfig = rig.gateway->state().config.find(QStringLiteral("wizard"));
    ASSERT_NE(wizardConfig, rig.gateway->state().config.end());
    EXPECT_FALSE(wizardConfig->second.find(QStringLiteral("apiKey")));

    // Finish routes on.
    rig.flow->handleNext();
    rig.flow->handleNext();
    EXPECT_EQ(rig.flow->activePage(), P::ready);
    rig.flow->handleNext();
    EXPECT_EQ(rig.finishes, 1);

    // The next start is skipped: the configuration says setup was done.
    rig.wizard().reset();
    const int starts = rig.gateway->receivedMethods().count(QStringLiteral("wizard.start"));
    rig.start();
    EXPECT_EQ(rig.wizard().status(), QStringLiteral("done"));
    EXPECT_EQ(rig.gateway->receivedMethods().count(QStringLiteral("wizard.start")), starts);
}

TEST(OnboardingWizardEndToEnd, ACancelledRunOffersRetry)
{
    WizardRig rig;
    ASSERT_TRUE(rig.gateway);
    rig.start();
    rig.gateway->state().wizardEndNextRun = QStringLiteral("cancelled");
    rig.answer();
    EXPECT_EQ(rig.wizard().status(), QStringLiteral("cancelled"));
    const OnboardingWizardCard card = onboardingWizardCard({ rig.wizard().sessionId(), rig.wizard().currentStep(),
        rig.wizard().status(), rig.wizard().errorMessage(), rig.wizard().isStarting() });
    EXPECT_EQ(card.kind, OnboardingWizardCard::Kind::waiting);
    EXPECT_TRUE(card.offersRetry);
    // Retry: a new run from the start.
    rig.wizard().reset();
    rig.start();
    EXPECT_EQ(rig.stepId(), QStringLiteral("welcome"));
}

TEST(OnboardingWizardEndToEnd, AFailedStartShowsTheErrorAndRetryRecovers)
{
    WizardRig rig;
    ASSERT_TRUE(rig.gateway);
    rig.gateway->failNextRequests(QStringLiteral("wizard.start"), 1);
    rig.start();
    EXPECT_EQ(rig.wizard().status(), QStringLiteral("error"));
    ASSERT_TRUE(rig.wizard().errorMessage());
    EXPECT_TRUE(rig.wizard().errorMessage()->startsWith(QStringLiteral("wizard.start: ")))
        << rig.wizard().errorMessage()->toStdString();
    rig.wizard().reset();
    rig.start();
    EXPECT_EQ(rig.stepId(), QStringLiteral("welcome"));
}

TEST(OnboardingWizardEndToEnd, CancelDuringASlowStartLeavesNoSessionOpen)
{
    WizardRig rig;
    ASSERT_TRUE(rig.gateway);
    rig.gateway->setReplyDelay(QStringLiteral("wizard.start"), 200);
    auto starting = rig.wizard().startIfNeeded(ConnectionMode::local, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return rig.gateway->receivedMethods().contains(QStringLiteral("wizard.start")); }));
    // The window goes away while the start is in flight.
    rig.flow->disappear();
    rig.flow.reset();
    ASSERT_TRUE(runVoidTask(std::move(starting)));
    ASSERT_TRUE(waitUntil([&] { return rig.gateway->state().wizardCancelled.size() == 1; }));
    EXPECT_TRUE(rig.gateway->state().wizardRuns.empty());
}
