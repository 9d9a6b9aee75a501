// The onboarding window's widgets offscreen: pages built and destroyed with the page order, the
// wizard page starting the wizard when it is built, the step view's inputs and answers, the
// navigation bar, Ctrl+Return, the window's size and title, and the backdrop's timer.
#include "Vantrel/Account/AuthCallbackServer.h"
#include "Vantrel/Account/SignInFlow.h"
#include "Vantrel/AccountSettings/Widgets/SignInPage.h"
#include "Vantrel/Onboarding/Widgets/GradientDotsView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWizardPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWizardStepView.h"
#include "Vantrel/Remote/RemoteGatewayProbe.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"
#include "Vantrel/Support/Widgets/OpaqueCardRegion.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include "../Account/AccountTestSupport.h"
#include "../Support/SidewaysFit.h"
#include "../Support/TabWalk.h"
#include "FrameChecks.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include <deque>
#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::waitUntil;
namespace P = OnboardingPage;

namespace {

protocol::WizardStep stepFrom(const char *json)
{
    const auto value = protocol::Json::parse(QByteArray(json));
    return protocol::decodeWizardStep(value->asObject()).value_or(protocol::WizardStep {});
}

QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// A window over a wizard whose gateway answers from a script.
struct WindowRig
{
    QTemporaryDir folder;
    ConnectionMode mode = ConnectionMode::local;
    bool signedIn = false;
    QStringList requests;
    std::deque<QByteArray> replies;
    int finishes = 0;
    std::unique_ptr<OnboardingWindow> window;

    // `replies`: what the wizard's gateway answers, in order (the wizard page starts at once).
    explicit WindowRig(std::deque<QByteArray> initialReplies = {})
        : replies(std::move(initialReplies))
    {
        // A workspace whose ritual is done: no first-chat page in the order.
        QDir().mkpath(folder.filePath(QStringLiteral("workspace")));
        QFile identity(folder.filePath(QStringLiteral("workspace/IDENTITY.md")));
        if (identity.open(QIODevice::WriteOnly))
            identity.write("- Name: Nova\n");
        OnboardingWindow::Dependencies d;
        d.flow.connectionMode = [this] { return mode; };
        d.flow.isSignedIn = [this] { return signedIn; };
        d.flow.finishOnboarding = [this] { ++finishes; };
        d.flow.wizard.request = [this](QString method, AnyCodable::Object) -> QCoro::Task<QByteArray> {
            requests << method;
            if (replies.empty())
                throw GatewayTransportError::gateway(9, QStringLiteral("no reply"));
            const QByteArray reply = replies.front();
            replies.pop_front();
            co_return reply;
        };
        d.flow.wizard.activateLocalGateway = [] {};
        d.flow.wizard.waitForGatewayReady = [](double) -> QCoro::Task<bool> { co_return true; };
        d.flow.wizard.loadConfig = [] { return AnyCodable::Object {}; };
        d.workspace.loadConfig = []() -> QCoro::Task<AnyCodable::Object> { co_return AnyCodable::Object {}; };
        d.workspace.saveConfig = [](AnyCodable::Object) -> QCoro::Task<void> { co_return; };
        d.workspace.defaultFolder = [this] { return folder.filePath(QStringLiteral("workspace")); };
        d.workspace.connectionMode = [this] { return mode; };
        window = std::make_unique<OnboardingWindow>(std::move(d));
    }
    OnboardingFlow &flow() { return window->flow(); }
    OnboardingView &view() { return *window->view(); }
};

} // namespace

TEST(OnboardingWidgets, WindowIsFixedAndTitled)
{
    WindowRig rig({ R"({"sessionId":"s","done":false,"step":{"id":"a","type":"note","title":"Hello"}})" });
    EXPECT_EQ(rig.window->windowTitle(), QStringLiteral("Welcome to Vantrel"));
    // Its set size where the screen has room for it and its title bar; on a shorter screen as
    // tall as the screen allows (a page taller than what is left scrolls in its own frame).
    EXPECT_EQ(rig.window->minimumSize(), rig.window->maximumSize());
    const QRect area = rig.window->screen()->availableGeometry();
    if (area.height() >= 830 + 32) {
        EXPECT_EQ(rig.window->minimumSize(), QSize(630, 830));
    } else {
        EXPECT_LE(rig.window->minimumHeight() + 32, area.height());
        EXPECT_EQ(rig.window->minimumWidth(), 630);
    }
    EXPECT_STREQ(OnboardingWindow::geometryKey, "VantrelOnboardingWindow");
}

TEST(OnboardingWidgets, PagesFollowTheOrder)
{
    WindowRig rig({ R"({"sessionId":"s","done":false,"step":{"id":"a","type":"note","title":"Hello"}})" });
    // Local mode: the wizard page is built with the order and starts the wizard at once.
    rig.window->show();
    EXPECT_EQ(rig.view().builtPages(), (QList<int> { 0, 10, 1, 3, 5, 11, 9 }));
    ASSERT_TRUE(waitUntil([&] { return rig.flow().wizard().currentStep().has_value(); }));
    EXPECT_EQ(rig.requests, QStringList { QStringLiteral("wizard.start") });
    auto *wizardPage = rig.view().pageWidget(P::wizard)->findChild<OnboardingWizardPage *>();
    ASSERT_TRUE(wizardPage);
    EXPECT_EQ(wizardPage->cardKind(), OnboardingWizardCard::Kind::showingStep);

    // Remote: the connection and wizard pages leave (and are destroyed); a running wizard is not
    // started again when local mode returns while its session is open.
    QPointer<QWidget> wizardView = rig.view().pageWidget(P::wizard);
    rig.mode = ConnectionMode::remote;
    rig.flow().connectionModeDidChange();
    EXPECT_EQ(rig.view().builtPages(), (QList<int> { 0, 10, 5, 11, 9 }));
    EXPECT_TRUE(wizardView.isNull());
    EXPECT_EQ(rig.view().pageDots().size(), 5);
    rig.mode = ConnectionMode::local;
    rig.flow().connectionModeDidChange();
    EXPECT_EQ(rig.view().builtPages().size(), 7);
    EXPECT_EQ(rig.requests.size(), 1);
}

TEST(OnboardingWidgets, NavigationBarFollowsTheFlow)
{
    WindowRig rig({ R"({"sessionId":"s","done":false,"step":{"id":"a","type":"note"}})" });
    rig.window->show();
    rig.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
    OnboardingView &view = rig.view();
    EXPECT_FALSE(view.backButton()->isVisible());
    EXPECT_TRUE(view.nextButton()->isEnabled());
    EXPECT_EQ(view.nextButton()->text(), QStringLiteral("Next"));
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_EQ(rig.flow().activePage(), P::signIn);
    EXPECT_TRUE(view.backButton()->isVisible());
    EXPECT_FALSE(view.nextButton()->isEnabled());
    // Ctrl+Return is Next only while Next is enabled.
    QTest::keyClick(rig.window.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(rig.flow().activePage(), P::signIn);
    rig.signedIn = true;
    rig.flow().authStateDidChange();
    EXPECT_TRUE(view.nextButton()->isEnabled());
    QTest::keyClick(rig.window.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(rig.flow().activePage(), P::connection);
    // The dots past the wizard are dimmed while it runs.
    ASSERT_EQ(view.pageDots().size(), 7);
    EXPECT_TRUE(view.pageDots()[3]->isEnabled());
    EXPECT_FALSE(view.pageDots()[4]->isEnabled());
    QTest::mouseClick(view.pageDots()[3], Qt::LeftButton);
    EXPECT_EQ(rig.flow().activePage(), P::wizard);
    EXPECT_FALSE(view.nextButton()->isEnabled());
    // The row slides to the position.
    ASSERT_TRUE(waitUntil([&] { return view.pageRow()->pos() == QPoint(-3 * 630, 0); }));
}

TEST(OnboardingWidgets, SpringEasingLandsWithoutOvershootingMuch)
{
    EXPECT_DOUBLE_EQ(OnboardingView::springProgress(0), 0);
    EXPECT_DOUBLE_EQ(OnboardingView::springProgress(1), 1);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        const double value = OnboardingView::springProgress(i / 100.0);
        EXPECT_LT(value, 1.02);
        if (i < 50) {
            EXPECT_GE(value, previous);
        }
        previous = value;
    }
    EXPECT_GT(OnboardingView::springProgress(0.5), 0.9);
}

TEST(OnboardingWidgets, StepViewKeepsInputsForTheSameStep)
{
    OnboardingWizardStepView view(nullptr, std::chrono::milliseconds(0));
    std::optional<AnyCodable> answered;
    int presses = 0;
    QObject::connect(&view, &OnboardingWizardStepView::submitted, &view, [&](const std::optional<AnyCodable> &value) {
        answered = value;
        ++presses;
    });
    view.setStep(
        stepFrom(R"({"id":"k","type":"text","title":"API key","sensitive":true,"placeholder":"sk-…"})"), false);
    ASSERT_TRUE(view.textField());
    EXPECT_EQ(view.textField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view.textField()->placeholderText(), QStringLiteral("sk-…"));
    QTest::keyClicks(view.textField(), QStringLiteral("abc"));
    // Return in the field answers as the button does.
    QTest::keyClick(view.textField(), Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(answered, AnyCodable(QStringLiteral("abc")));
    // The same step again (re-sent) keeps the text; a submitting flag disables only the button,
    // and Return with it.
    view.setStep(stepFrom(R"({"id":"k","type":"text","title":"API key","sensitive":true,"placeholder":"sk-…"})"), true);
    EXPECT_EQ(view.textField()->text(), QStringLiteral("abc"));
    EXPECT_FALSE(view.button()->isEnabled());
    EXPECT_TRUE(view.textField()->isEnabled());
    QTest::keyClick(view.textField(), Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    view.setStep(
        stepFrom(R"({"id":"k","type":"text","title":"API key","sensitive":true,"placeholder":"sk-…"})"), false);
    QTest::mouseClick(view.button(), Qt::LeftButton);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(answered, AnyCodable(QStringLiteral("abc")));
    // A new id starts afresh; a plain field for a step that is not sensitive.
    view.setStep(stepFrom(R"({"id":"n","type":"text","initialValue":5})"), false);
    EXPECT_EQ(view.textField()->text(), QStringLiteral("5"));
    EXPECT_EQ(view.textField()->echoMode(), QLineEdit::Normal);
}

TEST(OnboardingWidgets, StepViewChoices)
{
    OnboardingWizardStepView view(nullptr, std::chrono::milliseconds(0));
    std::optional<AnyCodable> answered;
    QObject::connect(&view, &OnboardingWizardStepView::submitted, &view,
        [&](const std::optional<AnyCodable> &value) { answered = value; });
    view.setStep(stepFrom(R"({"id":"c","type":"multiselect","options":[{"value":"a","label":"A","hint":"first"},
        {"value":"b","label":"B","hint":""},{"value":"c","label":"<b>C</b>"}]})"),
        false);
    ASSERT_EQ(view.choiceRows().size(), 3);
    EXPECT_TRUE(view.choiceRows()[0]->hasHint());
    EXPECT_FALSE(view.choiceRows()[1]->hasHint());
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("<b>C</b>")));
    for (const QLabel *label : view.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    QTest::mouseClick(view.choiceRows()[2], Qt::LeftButton);
    QTest::mouseClick(view.choiceRows()[0], Qt::LeftButton);
    QTest::mouseClick(view.button(), Qt::LeftButton);
    EXPECT_EQ(answered, AnyCodable(AnyCodable::Array { QStringLiteral("a"), QStringLiteral("c") }));

    view.setStep(stepFrom(R"({"id":"s","type":"select","options":[]})"), false);
    EXPECT_FALSE(view.button()->isEnabled());
    view.setStep(stepFrom(R"({"id":"x","type":"action"})"), false);
    EXPECT_EQ(view.button()->text(), QStringLiteral("Run"));
    view.setStep(stepFrom(R"({"id":"u","type":"Text"})"), false);
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Unsupported step type")));
    EXPECT_TRUE(view.button()->isEnabled());
    view.setStep(stepFrom(R"({"id":"y","type":"confirm","initialValue":"YES"})"), false);
    ASSERT_TRUE(view.confirmSwitch());
    EXPECT_TRUE(view.confirmSwitch()->isChecked());
    QTest::mouseClick(view.confirmSwitch(), Qt::LeftButton);
    QTest::mouseClick(view.button(), Qt::LeftButton);
    EXPECT_EQ(answered, AnyCodable(false));
}

// A step comes under the keys of the user who answered the one before: each new step takes no
// key and no click until it has been shown in front for the guard, and what was typed meanwhile
// is dropped, not kept. Its controls stay enabled and the focus stays on its first control.
// Hidden or with its window in the background, it waits again.
TEST(OnboardingWidgets, AStepTakesNoKeyUntilItHasBeenInFront)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *view = new OnboardingWizardStepView(nullptr, std::chrono::milliseconds(500));
    column->addWidget(view);
    window.resize(400, 300);
    std::vector<std::optional<AnyCodable>> answers;
    QObject::connect(view, &OnboardingWizardStepView::submitted, view,
        [&](const std::optional<AnyCodable> &value) { answers.push_back(value); });
    view->setStep(stepFrom(R"({"id":"daemon","type":"confirm","title":"Install the service?"})"), false);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->focusFirstControl();
    const auto typeAhead = [&](const char *what) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(view->acceptsInput());
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && view->isAncestorOf(focus));
        for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter })
            QTest::keyClick(focus, key);
        QTest::mouseClick(view->button(), Qt::LeftButton);
        if (view->confirmSwitch())
            QTest::mouseClick(view->confirmSwitch(), Qt::LeftButton);
        EXPECT_TRUE(answers.empty());
        EXPECT_TRUE(view->button()->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), focus);
        if (view->confirmSwitch()) {
            EXPECT_FALSE(view->confirmSwitch()->isChecked());
        }
    };
    ASSERT_NO_FATAL_FAILURE(typeAhead("confirm step"));
    ASSERT_TRUE(waitUntil([&] { return view->acceptsInput(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty()) << "a key typed before the guard was kept for later";
    // After the guard the keys work: Space switches, the button answers.
    QTest::keyClick(view->confirmSwitch(), Qt::Key_Space);
    EXPECT_TRUE(view->confirmSwitch()->isChecked());
    QTest::keyClick(view->button(), Qt::Key_Space);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], AnyCodable(true));

    // The next step waits again, with the focus on its button.
    answers.clear();
    view->button()->setFocus();
    view->setStep(stepFrom(R"({"id":"apply","type":"action","title":"Apply settings"})"), false);
    ASSERT_EQ(QApplication::focusWidget(), view->button());
    ASSERT_NO_FATAL_FAILURE(typeAhead("action step"));
    ASSERT_TRUE(waitUntil([&] { return view->acceptsInput(); }));
    // In the background it waits again, and once more when it comes back.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(view->acceptsInput());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->button()->setFocus();
    ASSERT_NO_FATAL_FAILURE(typeAhead("back in front"));
    ASSERT_TRUE(waitUntil([&] { return view->acceptsInput(); }));
    QTest::keyClick(view->button(), Qt::Key_Space);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], AnyCodable(true));
    // Hidden with its page, it waits again until shown.
    answers.clear();
    view->hide();
    EXPECT_FALSE(view->acceptsInput());
    view->show();
    view->button()->setFocus();
    ASSERT_NO_FATAL_FAILURE(typeAhead("shown again"));
    ASSERT_TRUE(waitUntil([&] { return view->acceptsInput(); }));
}

TEST(OnboardingWidgets, WizardPageRetriesAfterAnError)
{
    WindowRig rig;
    OnboardingWizardPage page(rig.flow().wizard(), ConnectionMode::local, QString(), std::chrono::milliseconds(0));
    ASSERT_TRUE(waitUntil([&] { return page.cardKind() == OnboardingWizardCard::Kind::failed; }));
    EXPECT_TRUE(labelTexts(&page).contains(QStringLiteral("Wizard error")));
    ASSERT_TRUE(page.retryButton());
    rig.replies.push_back(R"({"sessionId":"s","done":true})");
    QTest::mouseClick(page.retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.cardKind() == OnboardingWizardCard::Kind::complete; }));
    EXPECT_TRUE(labelTexts(&page).contains(QStringLiteral("Wizard complete. Continue to the next step.")));
}

TEST(OnboardingWidgets, BackdropAnimatesOnlyWhileShown)
{
    QWidget window;
    window.resize(200, 200);
    auto *dots = new GradientDotsView(&window, [] { return 0.0; });
    dots->resize(200, 200);
    EXPECT_FALSE(dots->isAnimating());
    window.show();
    EXPECT_TRUE(dots->isAnimating());
    window.showMinimized();
    QCoreApplication::processEvents();
    // Offscreen windows may not report minimising; when they do, the timer stops.
    if (window.isMinimized()) {
        EXPECT_FALSE(dots->isAnimating());
    }
    window.hide();
    EXPECT_FALSE(dots->isAnimating());
}

TEST(OnboardingWidgets, BackdropRepaintsOnlyVisibleChangesAndNotUnderCards)
{
    // Counts the paint events of the backdrop and of an opaque card above it.
    struct PaintCounter : QObject
    {
        int backdrop = 0;
        int card = 0;
        QObject *backdropWidget = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++(watched == backdropWidget ? backdrop : card);
            return false;
        }
    } counter;
    double time = 0;
    double hue = 0;
    QWidget window;
    window.resize(240, 240);
    auto *dots = new GradientDotsView(
        &window, [&] { return time; }, [&] { return hue; });
    dots->setGeometry(window.rect());
    auto *card = new QWidget(&window);
    card->setGeometry(40, 40, 120, 120);
    dots->setCoveredRegion([card] { return QRegion(card->geometry()); });
    counter.backdropWidget = dots;
    dots->installEventFilter(&counter);
    card->installEventFilter(&counter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitUntil([&] { return counter.backdrop > 0; }));

    // The same frame again asks for nothing; a step a user would see asks for one frame.
    dots->tick();
    const int frames = dots->framesRequested();
    dots->tick();
    EXPECT_EQ(dots->framesRequested(), frames);
    const int backdropPaints = counter.backdrop;
    const int cardPaints = counter.card;
    time += 3;
    hue += 2;
    dots->tick();
    EXPECT_EQ(dots->framesRequested(), frames + 1);
    ASSERT_TRUE(waitUntil([&] { return counter.backdrop > backdropPaints; }));
    // The card's area is not repainted for a frame.
    EXPECT_EQ(counter.card, cardPaints);
}

// On the welcome page the backdrop's frames leave out what the cards' fill covers: neither the
// backdrop nor a card draws there for a frame, and whatever lies under the cards, the window
// shows the same pixels there (so what a frame leaves out looks as drawn whole).
TEST(OnboardingWidgets, BackdropFramesLeaveTheCardsFillAlone)
{
    PaintRecorder recorder;
    WindowRig rig({ R"({"sessionId":"s","done":false,"step":{"id":"a","type":"note","title":"Hello"}})" });
    double time = 0;
    double hue = 0;
    GradientDotsView *backdrop = rig.view().backdrop();
    backdrop->setClocks([&] { return time; }, [&] { return hue; });
    rig.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.window.get()));
    QCoreApplication::processEvents();
    // What the view leaves out of the backdrop's frames (the backdrop covers the view).
    const QRegion hidden = rig.view().coveredByContent();
    std::map<QWidget *, QPoint> cards;
    for (OnboardingCard *card : rig.view().findChildren<OnboardingCard *>()) {
        if (!card->isVisible() || card->visibleRegion().isEmpty())
            continue;
        const QPoint at = card->mapTo(&rig.view(), QPoint(0, 0));
        // At least the fill's whole pixels off the curve of the corners.
        const QRegion fill = OpaqueCardRegion::inside(QRect(at, card->size()), OnboardingCard::cornerRadius);
        EXPECT_TRUE((fill & card->visibleRegion().translated(at)).subtracted(hidden).isEmpty());
        cards[card] = at;
        card->installEventFilter(&recorder);
    }
    ASSERT_FALSE(hidden.isEmpty());
    backdrop->installEventFilter(&recorder);
    for (int frame = 0; frame < 20; ++frame) {
        time += 0.5;
        hue += 0.5;
        backdrop->tick();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(recorder.drawn[backdrop].isEmpty());
    EXPECT_TRUE((recorder.drawn[backdrop] & hidden).isEmpty());
    for (const auto &[card, at] : cards) {
        EXPECT_TRUE((recorder.drawn[card].translated(at) & hidden).isEmpty());
        card->removeEventFilter(&recorder);
    }
    backdrop->removeEventFilter(&recorder);
    // Whatever lies under the cards (here a loud colour in place of the backdrop), the window
    // shows the same pixels where the frames leave the backdrop out.
    const QImage over = rig.window->grab().toImage();
    backdrop->hide();
    rig.view().setAutoFillBackground(true);
    QPalette loud = rig.view().palette();
    loud.setColor(QPalette::Window, QColor(255, 0, 255));
    rig.view().setPalette(loud);
    const QImage bare = rig.window->grab().toImage();
    const QPoint offset = rig.view().mapTo(rig.window.get(), QPoint(0, 0));
    int differing = 0;
    for (const QRect &r : hidden.translated(offset))
        differing += over.copy(r) != bare.copy(r);
    EXPECT_EQ(differing, 0) << "of " << hidden.rectCount() << " bands under the cards";
    EXPECT_NE(over, bare);
}

TEST(OnboardingWidgets, ALabelKeepsItsColourInsideAButtonUnderALightDesktopTheme)
{
    // The pages are dark whatever the desktop's theme: a label placed in a choice row (a button)
    // must not fall back to the application's dark button text.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(QApplication::style()->standardPalette());
    QPushButton row;
    QLabel *label = OnboardingChrome::label(QStringLiteral("This Computer"), "body", QColor(242, 242, 247));
    label->setParent(&row);
    EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(242, 242, 247));
    QApplication::setPalette(before);
}

TEST(OnboardingWidgets, TabStaysOnThePageInViewAndShowsWhereItIs)
{
    // As the app does before its first window.
    AppControlsStyle::install();
    WindowRig rig({ R"({"sessionId":"s","done":false,"step":{"id":"a","type":"note","title":"Hello"}})" });
    rig.window->show();
    ASSERT_TRUE(waitUntil([&] { return rig.window->isVisible(); }));
    const int pages = int(rig.view().builtPages().size());
    ASSERT_GT(pages, 3);
    int walked = 0;
    for (int page = 0; page < pages; ++page) {
        rig.flow().selectPosition(page);
        if (rig.flow().currentPage() != page)
            continue; // not reachable yet from the dots
        ++walked;
        ASSERT_TRUE(waitUntil([&] { return rig.view().slide()->state() != QAbstractAnimation::Running; }));
        SCOPED_TRACE(page);
        const QList<test::TabStop> stops = test::walkTabStops(rig.window.get());
        EXPECT_FALSE(stops.isEmpty());
        // Every stop on the page in view or in the bar under it, and the pages beside it hidden.
        EXPECT_TRUE(test::tabStopFaults(stops).isEmpty()) << test::tabStopFaults(stops).toStdString();
        for (int other = 0; other < pages; ++other) {
            QWidget *beside = rig.view().pageWidget(rig.view().builtPages().at(other));
            EXPECT_EQ(beside->isVisible(), other == page) << "page " << other;
        }
    }
    EXPECT_GE(walked, 2);
}

namespace {

// A window with every page's content: signed out (the sign-in page's two buttons), on this
// computer, with a remote token kept (the connection page's remote section and token field).
struct FullWindowRig
{
    test::AccountBench bench { false };
    AuthCallbackServer server { bench.attempts };
    std::unique_ptr<SignInFlow> signIn;
    AppState state { true };
    QTemporaryDir folder;
    std::unique_ptr<OnboardingWindow> window;

    FullWindowRig()
    {
        signIn = std::make_unique<SignInFlow>(SignInFlow::Dependencies { bench.store.get(), &server, &bench.attempts,
            bench.defaults, [](const QUrl &, std::function<void()>) { return true; }, {}, {} });
        state.setConnectionMode(ConnectionMode::local);
        state.setRemoteToken(QStringLiteral("a-kept-token"));
        // A workspace whose ritual is done: no first-chat page.
        QDir().mkpath(folder.filePath(QStringLiteral("workspace")));
        QFile identity(folder.filePath(QStringLiteral("workspace/IDENTITY.md")));
        if (identity.open(QIODevice::WriteOnly))
            identity.write("- Name: Nova\n");
        OnboardingWindow::Dependencies d;
        d.flow.connectionMode = [] { return ConnectionMode::local; };
        d.flow.isSignedIn = [] { return false; };
        d.flow.wizard.request = [](QString, AnyCodable::Object) -> QCoro::Task<QByteArray> {
            co_return QByteArray(R"({"sessionId":"s","done":false,"step":{"id":"a","type":"note","title":"Hello"}})");
        };
        d.flow.wizard.activateLocalGateway = [] {};
        d.flow.wizard.waitForGatewayReady = [](double) -> QCoro::Task<bool> { co_return true; };
        d.flow.wizard.loadConfig = [] { return AnyCodable::Object {}; };
        d.workspace.loadConfig = []() -> QCoro::Task<AnyCodable::Object> { co_return AnyCodable::Object {}; };
        d.workspace.saveConfig = [](AnyCodable::Object) -> QCoro::Task<void> { co_return; };
        d.workspace.defaultFolder = [this] { return folder.filePath(QStringLiteral("workspace")); };
        d.workspace.connectionMode = [] { return ConnectionMode::local; };
        d.signInPage = [this] { return new SignInPage(*bench.store, *signIn); };
        d.connection.state = &state;
        d.connection.runProbe = []() -> QCoro::Task<RemoteGatewayProbeResult> {
            co_return RemoteGatewayProbeResult::ok({ GatewayAuthSource::sharedToken });
        };
        d.connection.configWriter.setRemoteGatewayUrl = [](const QString &, qint64) {};
        d.connection.configWriter.clearRemoteGatewayUrl = [] {};
        d.connection.loginName = [] { return QStringLiteral("ada"); };
        AuthStore *store = bench.store.get();
        d.services.freshToken = [store] { return store->freshToken(); };
        std::shared_ptr<UserDefaults> defaults = bench.defaults;
        d.services.endpoints = [defaults] { return AccountEndpoints::current(*defaults); };
        d.services.openUrl = [](const QUrl &) { return true; };
        d.auth = store;
        d.appState = &state;
        window = std::make_unique<OnboardingWindow>(std::move(d));
    }
    OnboardingView &view() { return *window->view(); }
};

} // namespace

TEST(OnboardingWidgets, EveryPageFitsItsWidthUnderALargeDesktopFont)
{
    AppControlsStyle::install();
    // A 16 point desktop font, as on a laptop set up for reading.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(16);
    QApplication::setFont(large);
    {
        FullWindowRig rig;
        rig.window->show();
        ASSERT_TRUE(waitUntil([&] { return rig.window->isVisible(); }));
        // The window's size on a 1366 x 768 screen under a panel and a title bar: shorter than
        // made, so that its pages scroll.
        rig.window->setFixedSize(OnboardingView::windowSizeFor(768 - 32 - 32));
        const QList<int> pages = rig.view().builtPages();
        // Every page of the flow on this computer, each with its content.
        EXPECT_EQ(pages,
            (QList<int> {
                P::welcome, P::signIn, P::connection, P::wizard, P::permissions, P::connectTools, P::ready }));
        for (int position = 0; position < pages.size(); ++position) {
            QWidget *page = rig.view().pageWidget(pages.at(position));
            SCOPED_TRACE(testing::Message() << "page " << pages.at(position));
            ASSERT_NE(page, nullptr);
            // Shown as when it is the page in view (every dot may not be reachable yet).
            rig.view().slide()->stop();
            for (const int other : pages)
                rig.view().pageWidget(other)->setVisible(other == pages.at(position));
            rig.view().pageWidget(pages.at(position))->parentWidget()->move(-position * OnboardingChrome::pageWidth, 0);
            EXPECT_TRUE(page->findChildren<QLabel *>().size() > 1) << "the page has its content";
            // Once its layouts have settled (a scroll area lays out its column after a round of
            // events).
            QStringList cuts;
            waitUntil([&] { return (cuts = test::sidewaysCuts(page)).isEmpty(); }, 3000);
            EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
        }
    }
    QApplication::setFont(before);
}

// Brought forward because the user asked for another window, onboarding says why above its
// pages, as plain text that takes no focus, until the user moves on.
TEST(OnboardingWidgets, ARequestNoteShowsAboveThePagesUntilThePageChanges)
{
    WindowRig rig({ R"({"sessionId":"s","done":false,"step":{"id":"a","type":"note"}})" });
    rig.window->show();
    QLabel *note = rig.window->requestNote();
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->isVisible());
    // Without a note the pages fill the window.
    ASSERT_TRUE(waitUntil([&] { return rig.view().height() == rig.window->height(); }));

    const QString text = QStringLiteral("Finish setup to open <b>Settings</b>.");
    rig.window->showRequestNote(text);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), text);
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_EQ(note->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(note->accessibleName(), text);
    ASSERT_TRUE(waitUntil([&] { return rig.view().height() < rig.window->height(); }));
    // Above the pages and inside the window, covering none of them.
    EXPECT_LE(note->geometry().bottom(), rig.view().geometry().top());
    EXPECT_TRUE(rig.window->rect().contains(note->geometry()));

    rig.flow().handleNext();
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(waitUntil([&] { return rig.view().height() == rig.window->height(); }))
        << rig.view().height() << " of " << rig.window->height();
}

namespace {

// The window on a 1366 x 768 screen under a panel and a title bar (32 each).
constexpr int shortScreenWindowHeight = 768 - 32 - 32;

// Shows `rig`'s window at the height a 1366 x 768 screen leaves it, once its own fitting to the
// test's screen has run.
void showOnShortScreen(FullWindowRig &rig)
{
    rig.window->show();
    ASSERT_TRUE(waitUntil([&] { return rig.window->isVisible(); }));
    QCoreApplication::processEvents();
    rig.window->setFixedSize(rig.window->width(), shortScreenWindowHeight);
}

// Makes the page at `position` the one in view, as a dot would (every dot may not be usable yet).
void bringIntoView(FullWindowRig &rig, int position)
{
    const QList<int> pages = rig.view().builtPages();
    rig.view().slide()->stop();
    for (const int other : pages)
        rig.view().pageWidget(other)->setVisible(other == pages.at(position));
    rig.view().pageRow()->move(-position * OnboardingChrome::pageWidth, 0);
}

// Every scroll area shown around or inside `page` (the chat's message list aside), with the
// distance it scrolls.
std::vector<std::pair<QScrollArea *, int>> scrollersAround(QWidget *window, QWidget *page)
{
    std::vector<std::pair<QScrollArea *, int>> found;
    for (QScrollArea *area : window->findChildren<QScrollArea *>()) {
        if (!area->isVisible() || !area->widget())
            continue;
        if (!area->widget()->isAncestorOf(page) && !page->isAncestorOf(area))
            continue;
        found.emplace_back(area, area->verticalScrollBar()->maximum());
    }
    return found;
}

// How many of `areas` scroll.
int scrollingAreas(const std::vector<std::pair<QScrollArea *, int>> &areas)
{
    return int(std::count_if(areas.begin(), areas.end(), [](const auto &area) { return area.second > 0; }));
}

} // namespace

// On a 1366 x 768 screen a page whose content fits shows it all without a scroll range; the
// permissions page, taller than what is left, scrolls in one place only.
TEST(OnboardingWidgets, PagesScrollOnlyWhatDoesNotFitOnAShortScreen)
{
    AppControlsStyle::install();
    FullWindowRig rig;
    showOnShortScreen(rig);
    const QList<int> pages = rig.view().builtPages();
    int fitting = 0;
    for (int position = 0; position < pages.size(); ++position) {
        SCOPED_TRACE(testing::Message() << "page " << pages.at(position));
        bringIntoView(rig, position);
        QWidget *page = rig.view().pageWidget(pages.at(position));
        auto *frame = page->findChild<QScrollArea *>(QStringLiteral("onboardingPageScroll"));
        ASSERT_NE(frame, nullptr);
        // What the content needs at its width, against what the window leaves below the header
        // and above the navigation bar.
        QWidget *content = frame->widget();
        const int needed = content->hasHeightForWidth() ? content->heightForWidth(content->width())
                                                        : content->minimumSizeHint().height();
        const QWidget *bar = rig.view().nextButton()->parentWidget();
        const int room = bar->mapTo(rig.window.get(), QPoint(0, 0)).y() - 90;
        std::vector<std::pair<QScrollArea *, int>> areas;
        if (needed <= room) {
            ++fitting;
            waitUntil([&] { return scrollingAreas(areas = scrollersAround(rig.window.get(), page)) == 0; }, 2000);
            for (const auto &[area, range] : areas)
                EXPECT_EQ(range, 0) << area->objectName().toStdString() << " needs " << needed << " of " << room;
        } else {
            waitUntil([&] { return scrollingAreas(areas = scrollersAround(rig.window.get(), page)) == 1; }, 2000);
            EXPECT_EQ(scrollingAreas(areas), 1) << "needs " << needed << " of " << room;
        }
        if (pages.at(position) == P::permissions) {
            EXPECT_LE(std::count_if(areas.begin(), areas.end(),
                          [](const auto &area) { return area.first->verticalScrollBar()->isVisible(); }),
                1);
        }
    }
    EXPECT_GE(fitting, 3);
}

// Under a 16 point font the pages that no longer fit still scroll, each in its own frame.
TEST(OnboardingWidgets, PagesThatDoNotFitStillScrollUnderALargeFont)
{
    AppControlsStyle::install();
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(16);
    QApplication::setFont(large);
    {
        FullWindowRig rig;
        showOnShortScreen(rig);
        const QList<int> pages = rig.view().builtPages();
        const int position = int(pages.indexOf(P::permissions));
        ASSERT_GE(position, 0);
        bringIntoView(rig, position);
        QWidget *page = rig.view().pageWidget(P::permissions);
        auto *frame = page->findChild<QScrollArea *>(QStringLiteral("onboardingPageScroll"));
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(waitUntil([&] { return frame->verticalScrollBar()->maximum() > 0; }));
        EXPECT_EQ(scrollingAreas(scrollersAround(rig.window.get(), page)), 1);
        EXPECT_TRUE(frame->verticalScrollBar()->isVisible());
    }
    QApplication::setFont(before);
}

// Next clicked on the welcome page: the sign-in page opens at its top, the header whole, and the
// focus stays in the navigation bar though Next is disabled there.
TEST(OnboardingWidgets, TheSignInPageOpensAtItsTop)
{
    AppControlsStyle::install();
    for (const int points : { 0, 16 }) {
        SCOPED_TRACE(testing::Message() << "font " << points);
        const QFont before = QApplication::font();
        if (points) {
            QFont large = before;
            large.setPointSize(points);
            QApplication::setFont(large);
        }
        {
            FullWindowRig rig;
            showOnShortScreen(rig);
            rig.window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
            QTest::mouseClick(rig.view().nextButton(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return rig.view().slide()->state() != QAbstractAnimation::Running; }));
            QCoreApplication::processEvents();
            QWidget *page = rig.view().pageWidget(P::signIn);
            ASSERT_TRUE(page && page->isVisible());
            EXPECT_FALSE(rig.view().nextButton()->isEnabled());
            QWidget *focused = QApplication::focusWidget();
            EXPECT_FALSE(focused && page->isAncestorOf(focused)) << focused->objectName().toStdString();
            for (const auto &[area, range] : scrollersAround(rig.window.get(), page))
                EXPECT_EQ(area->verticalScrollBar()->value(), 0) << area->objectName().toStdString();
            auto *wordmark = rig.window->findChild<VantrelWordmark *>();
            ASSERT_NE(wordmark, nullptr);
            EXPECT_GE(wordmark->mapTo(rig.window.get(), QPoint(0, 0)).y(), 0);
        }
        QApplication::setFont(before);
    }
}

// At the window's least height (the pages scroll), each page opens at its top, not at the offset
// it was left at.
TEST(OnboardingWidgets, EachPageOpensAtItsTop)
{
    FullWindowRig rig;
    rig.window->show();
    ASSERT_TRUE(waitUntil([&] { return rig.window->isVisible(); }));
    QCoreApplication::processEvents();
    // At its full height the pages have their set height, the rest left under them.
    rig.window->setFixedSize(rig.window->width(), OnboardingChrome::windowHeight);
    EXPECT_TRUE(waitUntil([&] { return rig.view().pageViewport()->height() == OnboardingChrome::contentHeight; }))
        << rig.view().pageViewport()->height();
    EXPECT_EQ(rig.view().pageWidget(P::welcome)->height(), OnboardingChrome::contentHeight);
    rig.window->setFixedSize(rig.window->width(), OnboardingView::minimumHeight);
    const auto frameOf = [&](int page) {
        return rig.view().pageWidget(page)->findChild<QScrollArea *>(QStringLiteral("onboardingPageScroll"));
    };
    for (const int page : { P::welcome, P::signIn })
        ASSERT_TRUE(frameOf(page));
    QScrollBar *welcome = frameOf(P::welcome)->verticalScrollBar();
    QScrollBar *signIn = frameOf(P::signIn)->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return welcome->maximum() > 0; })) << "the page does not scroll at this height";
    welcome->setValue(welcome->maximum());
    rig.view().nextButton()->click();
    ASSERT_EQ(rig.view().pageWidget(P::signIn), rig.view().pageWidget(rig.view().builtPages().at(1)));
    ASSERT_TRUE(waitUntil([&] { return signIn->maximum() > 0; })) << "the page does not scroll at this height";
    signIn->setValue(signIn->maximum());
    rig.view().backButton()->click();
    EXPECT_EQ(welcome->value(), 0) << "back";
    rig.view().nextButton()->click();
    EXPECT_EQ(signIn->value(), 0) << "next";
}
