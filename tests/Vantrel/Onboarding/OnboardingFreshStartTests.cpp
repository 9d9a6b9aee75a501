// Onboarding from a fresh start, offscreen, against the development gateway's setup wizard and
// the development account service: the page dots do not skip the sign-in page, "All set" names
// the account only while one is signed in and otherwise offers the way to sign in, Finish
// finishes or takes the user to what is missing (saying so), a signed-out start looks up no
// account token and logs no error for it, and after each answer of the wizard the keyboard
// focus is on the next step's first control.
#include "DevGateway.h"
#include "Vantrel/Account/AuthCallbackServer.h"
#include "Vantrel/Account/SignInFlow.h"
#include "Vantrel/AccountSettings/Widgets/SignInPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingReadyPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingServiceRows.h"
#include "Vantrel/Onboarding/Widgets/OnboardingView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWizardPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWizardStepView.h"

#include "../Account/AccountTestSupport.h"
#include "../Support/LoopbackGatewayConnection.h"
#include "LogRecorder.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;
namespace P = OnboardingPage;

namespace {

const QString email = QStringLiteral("developer@localhost");

// `make run FRESH=1`: signed out, onboarding on this computer, the wizard in the development
// gateway, the account at the development account service, the real sign-in page.
struct FreshStartRig
{
    test::IsolatedEnvironment isolated;
    test::AccountBench bench { false };
    AuthCallbackServer server { bench.attempts };
    std::unique_ptr<SignInFlow> signInFlow;
    QString token = QStringLiteral("fresh-start-token");
    std::unique_ptr<DevGateway> gateway { DevGateway::start(0, token, QString()) };
    std::unique_ptr<GatewayConnection> connection;
    QTemporaryDir folder;
    int finishes = 0;
    int tokenLookups = 0;
    // The session ends while the next token lookup runs.
    bool signOutDuringLookup = false;
    std::unique_ptr<OnboardingWindow> window;

    // `setUpDone`: the gateway's configuration already records a finished setup wizard.
    // `wizardInputGuard`: how long each step waits before it takes keys (none by default).
    explicit FreshStartRig(bool setUpDone = false, std::chrono::milliseconds wizardInputGuard = {})
    {
        if (gateway && setUpDone)
            gateway->state().config[QStringLiteral("wizard")]
                = AnyCodable(AnyCodable::Object { { QStringLiteral("lastRunAt"), QStringLiteral("earlier") } });
        connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
        signInFlow = std::make_unique<SignInFlow>(SignInFlow::Dependencies { bench.store.get(), &server,
            &bench.attempts, bench.defaults, [](const QUrl &, std::function<void()>) { return true; }, {}, {} });
        // A workspace whose first-run ritual is done: no first-chat page.
        QDir().mkpath(folder.filePath(QStringLiteral("workspace")));
        QFile identity(folder.filePath(QStringLiteral("workspace/IDENTITY.md")));
        if (identity.open(QIODevice::WriteOnly))
            identity.write("- Name: Nova\n");
        AuthStore *store = bench.store.get();
        OnboardingWindow::Dependencies d;
        d.flow.connectionMode = [] { return ConnectionMode::local; };
        d.flow.isSignedIn = [store] { return store->isSignedIn(); };
        d.flow.finishOnboarding = [this] { ++finishes; };
        d.flow.wizard.request = [this](QString method, AnyCodable::Object params) -> QCoro::Task<QByteArray> {
            return connection->request(std::move(method), std::move(params));
        };
        d.flow.wizard.activateLocalGateway = [] {};
        d.flow.wizard.waitForGatewayReady = [](double) -> QCoro::Task<bool> { co_return true; };
        d.flow.wizard.loadConfig = [this] { return gateway->state().config; };
        d.workspace.loadConfig = []() -> QCoro::Task<AnyCodable::Object> { co_return AnyCodable::Object {}; };
        d.workspace.saveConfig = [](AnyCodable::Object) -> QCoro::Task<void> { co_return; };
        d.workspace.defaultFolder = [this] { return folder.filePath(QStringLiteral("workspace")); };
        d.workspace.connectionMode = [] { return ConnectionMode::local; };
        d.signInPage = [this] { return new SignInPage(*bench.store, *signInFlow); };
        d.services.freshToken = [this, store]() -> QCoro::Task<std::optional<QString>> {
            ++tokenLookups;
            if (std::exchange(signOutDuringLookup, false))
                co_await store->signOut();
            co_return co_await store->freshToken();
        };
        std::shared_ptr<UserDefaults> defaults = bench.defaults;
        d.services.endpoints = [defaults] { return AccountEndpoints::current(*defaults); };
        d.services.openUrl = [](const QUrl &) { return true; };
        d.auth = store;
        d.wizardInputGuard = wizardInputGuard;
        window = std::make_unique<OnboardingWindow>(std::move(d));
        // As the app wires it: every sign-in and sign-out reaches the flow.
        QObject::connect(store, &AuthStore::isSignedInChanged, window.get(), [this] { flow().authStateDidChange(); });
    }

    OnboardingFlow &flow() { return window->flow(); }
    OnboardingView &view() { return *window->view(); }
    int positionOf(int page) { return int(flow().activeOrder().indexOf(page)); }
    void signIn()
    {
        const auto session = bench.service.issueSession();
        ASSERT_TRUE(
            runVoidTask(bench.store->signIn(session.idToken, email, QStringLiteral("dev"), session.refreshToken)));
    }
    OnboardingWizardStepView *stepView()
    {
        auto *page = view().pageWidget(P::wizard)->findChild<OnboardingWizardPage *>();
        return page ? page->stepView() : nullptr;
    }
    QString stepId()
    {
        OnboardingWizardStepView *step = stepView();
        return step && step->step() ? step->step()->id : QString();
    }
    // Presses the step's button and waits for the wizard to take the answer.
    void answer()
    {
        const QString before = stepId();
        QTest::mouseClick(stepView()->button(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return stepId() != before || flow().wizard().isDone(); })) << before.toStdString();
    }
    OnboardingReadyPage *readyPage() { return view().pageWidget(P::ready)->findChild<OnboardingReadyPage *>(); }
    bool pageMentions(QWidget *page, const QString &text)
    {
        for (const QLabel *label : page->findChildren<QLabel *>()) {
            if (label->isVisibleTo(page) && label->text().contains(text))
                return true;
        }
        return false;
    }
};

} // namespace

TEST(OnboardingFreshStart, SkippingTheSignInPageEndsNowhereSilent)
{
    FreshStartRig rig;
    ASSERT_TRUE(rig.gateway);
    rig.window->show();
    OnboardingView &view = rig.view();
    ASSERT_EQ(view.builtPages(),
        (QList<int> { P::welcome, P::signIn, P::connection, P::wizard, P::permissions, P::connectTools, P::ready }));

    // The third dot would skip "Sign in to Vantrel": signed out, the dots stop at the sign-in page.
    ASSERT_EQ(view.pageDots().size(), 7);
    EXPECT_TRUE(view.pageDots()[1]->isEnabled());
    EXPECT_FALSE(view.pageDots()[2]->isEnabled());
    QTest::mouseClick(view.pageDots()[2], Qt::LeftButton);
    EXPECT_EQ(rig.flow().activePage(), P::welcome);
    QTest::mouseClick(view.pageDots()[1], Qt::LeftButton);
    ASSERT_EQ(rig.flow().activePage(), P::signIn);
    EXPECT_FALSE(view.nextButton()->isEnabled());

    // Signed in, the user goes on and the wizard runs to its end in the development gateway.
    rig.signIn();
    EXPECT_TRUE(view.nextButton()->isEnabled());
    EXPECT_TRUE(view.pageDots()[3]->isEnabled());
    QTest::mouseClick(view.pageDots()[3], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rig.stepId() == QStringLiteral("welcome"); }));
    while (!rig.flow().wizard().isDone())
        ASSERT_NO_FATAL_FAILURE(rig.answer());
    EXPECT_EQ(rig.flow().activePage(), P::permissions);
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    ASSERT_EQ(rig.flow().activePage(), P::ready);
    OnboardingReadyPage *ready = rig.readyPage();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->accountRow()->subtitleLabel()->text(), email);
    EXPECT_TRUE(ready->accountRow()->isConnected());
    EXPECT_TRUE(ready->signInButton()->isHidden());

    // The session ends while "All set" is shown (signed out elsewhere, the account gone): the
    // page no longer names the account, says so, and offers the way to sign in.
    ASSERT_TRUE(runVoidTask(rig.bench.store->signOut()));
    EXPECT_FALSE(ready->accountRow()->isConnected());
    EXPECT_TRUE(ready->accountRow()->badge()->isHidden());
    EXPECT_FALSE(rig.pageMentions(ready, email));
    EXPECT_FALSE(rig.pageMentions(ready, QStringLiteral("Signed in")));
    EXPECT_TRUE(ready->accountRow()->subtitleLabel()->text().startsWith(QStringLiteral("Not signed in")));
    EXPECT_FALSE(ready->signInButton()->isHidden());
    EXPECT_FALSE(view.pageDots()[2]->isEnabled());

    // Finish cannot finish signed out: it takes the user to the sign-in page and says why.
    EXPECT_EQ(view.nextButton()->text(), QStringLiteral("Finish"));
    EXPECT_TRUE(view.nextButton()->isEnabled());
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_EQ(rig.finishes, 0);
    EXPECT_EQ(rig.flow().activePage(), P::signIn);
    EXPECT_FALSE(rig.window->requestNote()->isHidden());
    EXPECT_EQ(rig.window->requestNote()->text(), QStringLiteral("Sign in to finish setting up Vantrel."));

    // Signed in again, Next comes back to "All set", which names the account; Finish finishes.
    rig.signIn();
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    ASSERT_EQ(rig.flow().activePage(), P::ready);
    EXPECT_EQ(ready->accountRow()->subtitleLabel()->text(), email);
    EXPECT_TRUE(ready->signInButton()->isHidden());
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_EQ(rig.finishes, 1);

    // The page's own "Sign in to finish" goes the same way, and back.
    ASSERT_TRUE(runVoidTask(rig.bench.store->signOut()));
    QTest::mouseClick(ready->signInButton(), Qt::LeftButton);
    EXPECT_EQ(rig.flow().activePage(), P::signIn);
    rig.signIn();
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_EQ(rig.flow().activePage(), P::ready);
}

TEST(OnboardingFreshStart, AfterEachAnswerTheFocusIsOnTheNextStepsFirstControl)
{
    FreshStartRig rig(false, std::chrono::milliseconds(500));
    ASSERT_TRUE(rig.gateway);
    rig.signIn();
    rig.window->show();
    rig.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
    OnboardingView &view = rig.view();
    rig.flow().selectPosition(rig.positionOf(P::wizard));
    ASSERT_TRUE(waitUntil([&] { return rig.stepId() == QStringLiteral("welcome"); }));

    // The first control each step of the development gateway's wizard should hand the keyboard.
    const auto firstControl = [&](OnboardingWizardStepView *step) -> QWidget * {
        if (step->textField())
            return step->textField();
        if (step->confirmSwitch())
            return step->confirmSwitch();
        if (!step->choiceRows().isEmpty())
            return step->choiceRows().first();
        return step->button();
    };
    QStringList seen;
    int answers = 0;
    while (!rig.flow().wizard().isDone()) {
        OnboardingWizardStepView *step = rig.stepView();
        ASSERT_TRUE(step);
        const QString id = rig.stepId();
        SCOPED_TRACE(id.toStdString());
        seen << id;
        const QMetaObject::Connection counting = QObject::connect(
            step, &OnboardingWizardStepView::submitted, step, [&answers](const auto &) { ++answers; });
        // Answered from the keyboard: Return in a text field, else Space on the button. The keys
        // of the step before, typed on as this one comes, answer nothing (a confirmation, a
        // choice, Run) and are not kept; after the guard they answer.
        QWidget *control = step->textField() ? static_cast<QWidget *>(step->textField()) : step->button();
        const Qt::Key key = step->textField() ? Qt::Key_Return : Qt::Key_Space;
        control->setFocus();
        ASSERT_FALSE(step->acceptsInput());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(control, key);
        EXPECT_EQ(answers, 0);
        ASSERT_TRUE(waitUntil([&] { return step->acceptsInput(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 0) << "a key typed before the guard was kept for later";
        EXPECT_EQ(rig.stepId(), id);
        QTest::keyClick(control, key);
        EXPECT_EQ(answers, 1);
        answers = 0;
        QObject::disconnect(counting);
        ASSERT_TRUE(waitUntil([&] { return rig.stepId() != id || rig.flow().wizard().isDone(); })) << id.toStdString();
        QWidget *focus = QApplication::focusWidget();
        EXPECT_NE(focus, view.backButton());
        if (rig.flow().wizard().isDone())
            break;
        EXPECT_EQ(focus, firstControl(rig.stepView())) << rig.stepId().toStdString();
    }
    // Every kind of step went by, and the last answer left the wizard page: the focus is on the
    // page now in view, not on Back.
    EXPECT_EQ(seen,
        (QStringList { QStringLiteral("welcome"), QStringLiteral("provider"), QStringLiteral("apiKey"),
            QStringLiteral("agentName"), QStringLiteral("channels"), QStringLiteral("daemon"),
            QStringLiteral("healthCheck"), QStringLiteral("apply") }));
    ASSERT_EQ(rig.flow().activePage(), P::permissions);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(view.pageWidget(P::permissions)->isAncestorOf(focus) || focus == view.nextButton())
        << focus->metaObject()->className();
}

TEST(OnboardingFreshStart, SignedOutTheAccountPagesLookUpNoTokenAndLogNoError)
{
    test::LogRecorder *recorder = test::LogRecorder::instance();
    FreshStartRig rig(true);
    ASSERT_TRUE(rig.gateway);
    rig.window->show();
    // The connect-tools page asks for the integrations and the Telegram status when it is built.
    test::runPastArmedTimers({ rig.window.get() });
    ASSERT_TRUE(waitUntil([&] { return !rig.window->services().integrationsLoading(); }));
    test::runPastArmedTimers({ rig.window.get() });
    EXPECT_EQ(rig.tokenLookups, 0);
    EXPECT_TRUE(rig.bench.service.requests().isEmpty());
    if (recorder) {
        for (const QString &line : recorder->lines(QStringLiteral("ai.vantrel::telegram")))
            EXPECT_FALSE(line.startsWith(QStringLiteral("error"))) << line.toStdString();
        EXPECT_TRUE(recorder->lines(QStringLiteral("ai.vantrel::auth.store")).isEmpty());
    }
    // Signed in, "All set" asks with the account's token.
    rig.signIn();
    rig.flow().selectPosition(rig.positionOf(P::ready));
    ASSERT_EQ(rig.flow().activePage(), P::ready);
    ASSERT_TRUE(
        waitUntil([&] { return rig.bench.service.requestsTo(QStringLiteral("/api/telegram/status")).size() == 1; }));
    EXPECT_GE(rig.tokenLookups, 1);

    // Signed out while the next check looks the token up: still no error.
    const int lookups = rig.tokenLookups;
    rig.signOutDuringLookup = true;
    rig.flow().selectPosition(0);
    rig.flow().selectPosition(rig.positionOf(P::ready));
    ASSERT_TRUE(waitUntil([&] { return !rig.bench.store->isSignedIn(); }));
    test::runPastArmedTimers({ rig.window.get() });
    EXPECT_EQ(rig.tokenLookups, lookups + 1);
    if (recorder) {
        for (const QString &line : recorder->lines(QStringLiteral("ai.vantrel::telegram")))
            EXPECT_FALSE(line.startsWith(QStringLiteral("error"))) << line.toStdString();
    }
}
