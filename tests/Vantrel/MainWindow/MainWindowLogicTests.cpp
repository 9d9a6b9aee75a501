// The main window's logic without widgets: the theme, the cursor balance, the tabs, the window
// size rule, the main view model, the export text, the account store and the primary window
// routing (its decision and its window-closing rule).
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/MainWindow/MainWindowPresenter.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/VantrelTab.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/ReadableColors.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

// The development gateway does not serve synchronised chats, so the model's requests are
// recorded by the chat module's fake transport.
#include "../../VantrelChatUI/Model/FakeChatTransport.h"
#include "../Support/TextContrast.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vantrel;
using chat::VantrelChatMessage;
using chat::VantrelChatMessageContent;
using chat::test::FakeChatTransport;

namespace {

VantrelChatMessage message(const QString &role, const QList<std::optional<QString>> &texts)
{
    VantrelChatMessage m;
    m.role = role;
    for (const std::optional<QString> &text : texts) {
        VantrelChatMessageContent part;
        part.type = text ? QStringLiteral("text") : QStringLiteral("image");
        part.text = text;
        m.content.append(part);
    }
    return m;
}

struct ModelHarness
{
    std::shared_ptr<FakeChatTransport> transport = std::make_shared<FakeChatTransport>();
    qint64 now = 1'765'000'000'123;
    QList<protocol::AnyCodable::Object> requestParams;

    std::unique_ptr<VantrelMainViewModel> make()
    {
        transport->onRequest = [this](QString, protocol::AnyCodable::Object params) -> QCoro::Task<QByteArray> {
            requestParams.append(params);
            co_return QByteArrayLiteral(R"({"messages":[]})");
        };
        VantrelMainViewModel::Dependencies deps;
        deps.transport = transport;
        deps.nowMs = [this] { return now; };
        return std::make_unique<VantrelMainViewModel>(std::move(deps));
    }
};

// The main window as the router sees it, without widgets.
class MainWindowLogicRecordingPresenter : public MainWindowPresenter
{
public:
    QStringList calls;
    std::unique_ptr<QWindow> mainWindow;

    void show(const std::optional<QString> &sessionKey, bool resetToChat) override
    {
        calls << QStringLiteral("show:%1:%2").arg(sessionKey.value_or(QStringLiteral("-"))).arg(resetToChat);
        if (!mainWindow)
            mainWindow = std::make_unique<QWindow>();
        mainWindow->show();
    }
    void orderOut() override
    {
        calls << QStringLiteral("orderOut");
        if (mainWindow)
            mainWindow->hide();
    }
    QWindow *window() const override { return mainWindow.get(); }
    std::optional<QString> visibleSessionKey() const override { return std::nullopt; }
    void injectAndSend(const QString &) override { }
};

// The router's inputs, installed for one test.
struct RoutingHarness
{
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    AuthStore auth { defaults };
    AppState state { true };
    int onboardingWindowsMade = 0;
    bool nix = false;
    OnboardingController onboarding { OnboardingController::Dependencies { [this]() -> QWindow * {
                                                                              ++onboardingWindowsMade;
                                                                              auto *window = new QWindow();
                                                                              window->setObjectName(
                                                                                  QStringLiteral("onboarding"));
                                                                              window->resize(200, 100);
                                                                              owned.emplace_back(window);
                                                                              return window;
                                                                          },
        [this] { return nix; } } };
    MainWindowLogicRecordingPresenter presenter;
    std::vector<std::unique_ptr<QWindow>> owned;
    SharedInstance<AuthStore>::Scoped authScope { auth };
    SharedInstance<AppState>::Scoped stateScope { state };
    SharedInstance<OnboardingController>::Scoped onboardingScope { onboarding };
    SharedInstance<MainWindowPresenter>::Scoped presenterScope { presenter };

    ~RoutingHarness()
    {
        presenter.mainWindow.reset();
        owned.clear();
    }
};

} // namespace

// The theme's colours do what the views ask of them: text reads on every background, the
// accent's glow, border and tint are the accent at falling strength, and inactive dots are faint.
TEST(VantrelTheme, ColoursReadAndLayer)
{
    for (const QColor &background :
        { VantrelTheme::bgPrimary(), VantrelTheme::bgTertiary(), VantrelTheme::bgElevated() })
        EXPECT_GE(test::contrastRatio(VantrelTheme::textPrimary(), background), 7.0) << background.name().toStdString();
    EXPECT_LT(VantrelTheme::bgPrimary().lightnessF(), 0.1) << "a near-black canvas";
    const QColor layers[] = { VantrelTheme::accentGlow(), VantrelTheme::accentBorder(), VantrelTheme::accentBg() };
    for (const QColor &layer : layers)
        EXPECT_EQ(layer.rgb(), VantrelTheme::accent().rgb());
    EXPECT_GT(layers[0].alphaF(), layers[1].alphaF());
    EXPECT_GT(layers[1].alphaF(), layers[2].alphaF());
    EXPECT_GT(layers[2].alphaF(), 0.0);
    EXPECT_EQ(VantrelTheme::dotInactive().rgb(), QColor(Qt::white).rgb());
    EXPECT_LT(VantrelTheme::dotInactive().alphaF(), 0.5);
    // Danger and success are told apart by hue from each other and from the accent.
    const int hues[] = { VantrelTheme::accent().hue(), VantrelTheme::danger().hue(), VantrelTheme::success().hue() };
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            EXPECT_GT(std::abs(hues[i] - hues[j]), 40) << i << j;
}

TEST(VantrelTheme, PaletteIsDarkInEveryGroup)
{
    const QPalette palette = VantrelTheme::palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        EXPECT_EQ(palette.color(group, QPalette::Window), VantrelTheme::bgPrimary());
        EXPECT_LT(palette.color(group, QPalette::Base).lightness(), 40);
        EXPECT_GT(palette.color(group, QPalette::Text).lightness(), 60);
    }
    // The accent, deepened as far as white text on a selection needs to read.
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(highlight, ReadableColors::fillUnder(VantrelTheme::accent(), Qt::white));
    EXPECT_GE(ReadableColors::contrast(highlight, palette.color(QPalette::Active, QPalette::HighlightedText)),
        ReadableColors::textRatio);
}

TEST(PointingHandCursor, PushesAndPopsStayBalanced)
{
    struct Step
    {
        enum Kind { enter, leave, disappear } kind;
    };
    struct Case
    {
        const char *name;
        QList<Step::Kind> steps;
        QString expected;
    };
    const Case cases[] = {
        { "two enters push once", { Step::enter, Step::enter }, QStringLiteral("+") },
        { "leave without enter pops nothing", { Step::leave }, QString() },
        { "enter then disappear pops once", { Step::enter, Step::disappear, Step::leave }, QStringLiteral("+-") },
        { "alternating", { Step::enter, Step::leave, Step::enter, Step::leave }, QStringLiteral("+-+-") },
        { "disappear without hover", { Step::disappear }, QString() },
    };
    for (const Case &c : cases) {
        QString log;
        {
            PointingHandCursorState state([&log] { log += QLatin1Char('+'); }, [&log] { log += QLatin1Char('-'); });
            for (Step::Kind step : c.steps) {
                if (step == Step::enter)
                    state.hoverChanged(true);
                else if (step == Step::leave)
                    state.hoverChanged(false);
                else
                    state.disappeared();
            }
            EXPECT_EQ(log, c.expected) << c.name;
        }
        // Destroyed while hovered, it pops what it pushed.
        EXPECT_EQ(log.count(QLatin1Char('+')), log.count(QLatin1Char('-'))) << c.name;
    }
}

TEST(VantrelTab, RawValuesTitlesAndLookup)
{
    ASSERT_EQ(allVantrelTabs().size(), 4);
    EXPECT_EQ(allVantrelTabs().first(), VantrelTab::chat);
    EXPECT_EQ(vantrelTabRawValue(VantrelTab::tasks), QStringLiteral("tasks"));
    EXPECT_EQ(vantrelTabTitle(VantrelTab::chat), QStringLiteral("Chat"));
    EXPECT_EQ(vantrelTabTooltip(VantrelTab::chat), QStringLiteral("Conversations"));
    EXPECT_EQ(vantrelTabTooltip(VantrelTab::tasks), QStringLiteral("Reminders & Tasks"));
    EXPECT_EQ(vantrelTabFromRawValue(QStringLiteral("tasks")), VantrelTab::tasks);
    EXPECT_EQ(vantrelTabFromRawValue(QStringLiteral("Chat")), std::nullopt);
    EXPECT_EQ(vantrelTabFromRawValue(QStringLiteral("agent")), std::nullopt);
    for (VantrelTab tab : allVantrelTabs())
        EXPECT_EQ(vantrelTabFromRawValue(vantrelTabRawValue(tab)), tab);
}

TEST(MainWindowPresenter, ContentSizeRule)
{
    EXPECT_EQ(MainWindowPresenter::contentSize(QRect(0, 0, 1280, 800)), QSize(960, 680));
    EXPECT_EQ(MainWindowPresenter::contentSize(QRect(0, 0, 2560, 1400)), QSize(1920, 1120));
    EXPECT_EQ(MainWindowPresenter::contentSize(std::nullopt), QSize(1080, 720));
}

TEST(VantrelMainViewModel, StartsOnAFreshChatAtHome)
{
    ModelHarness h;
    auto model = h.make();
    EXPECT_EQ(model->selectedTab(), VantrelTab::chat);
    EXPECT_TRUE(model->showingHome());
    EXPECT_EQ(model->chatViewModel().sessionKey(), QStringLiteral("chat-1765000000123"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^chat-\\d{13}$"))
                    .match(VantrelMainViewModel::sessionKeyAt(QDateTime::currentMSecsSinceEpoch()))
                    .hasMatch());
}

TEST(VantrelMainViewModel, SetterNotifiesOnlyOnChange)
{
    ModelHarness h;
    auto model = h.make();
    QSignalSpy tabs(model.get(), &VantrelMainViewModel::selectedTabChanged);
    QSignalSpy home(model.get(), &VantrelMainViewModel::showingHomeChanged);
    model->setSelectedTab(VantrelTab::chat);
    model->setShowingHome(true);
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_EQ(home.count(), 0);
    model->setSelectedTab(VantrelTab::history);
    EXPECT_EQ(tabs.count(), 1);
}

TEST(VantrelMainViewModel, SwitchToSessionKeys)
{
    struct Case
    {
        QString key;
        std::optional<QString> cloudChatId; // none: an ordinary session
    };
    const Case cases[] = {
        { QStringLiteral("cloud:abc"), QStringLiteral("abc") },
        { QStringLiteral("cloud:"), QString() },
        { QStringLiteral("Cloud:abc"), std::nullopt },
        { QStringLiteral("agent:cloud:abc"), std::nullopt },
    };
    for (const Case &c : cases) {
        ModelHarness h;
        auto model = h.make();
        model->setSelectedTab(VantrelTab::history);
        const QString before = model->chatViewModel().sessionKey();
        model->switchToSession(c.key);
        EXPECT_FALSE(model->showingHome()) << c.key.toStdString();
        EXPECT_EQ(model->selectedTab(), VantrelTab::history) << "the tab is the caller's to change";
        if (c.cloudChatId) {
            ASSERT_TRUE(test::waitUntil([&] { return !h.requestParams.isEmpty(); })) << c.key.toStdString();
            EXPECT_EQ(h.requestParams.first().at(QStringLiteral("chatId")).stringValue(), *c.cloudChatId);
            EXPECT_EQ(model->chatViewModel().sessionKey(), before) << "a synced chat keeps the session key";
        } else {
            EXPECT_EQ(model->chatViewModel().sessionKey(), c.key);
            EXPECT_TRUE(h.requestParams.isEmpty());
        }
    }
}

TEST(VantrelMainViewModel, NewChatFromHistoryShowsHomeOnAFreshKey)
{
    ModelHarness h;
    auto model = h.make();
    model->switchToSession(QStringLiteral("agent:main:main"));
    model->setSelectedTab(VantrelTab::history);
    h.now += 5000;
    model->newChat();
    EXPECT_EQ(model->selectedTab(), VantrelTab::chat);
    EXPECT_TRUE(model->showingHome());
    EXPECT_EQ(model->chatViewModel().sessionKey(), QStringLiteral("chat-1765000005123"));
}

TEST(VantrelMainViewModel, QuickActionClearsInputAndShowsConversation)
{
    ModelHarness h;
    auto model = h.make();
    model->chatViewModel().setInput(QStringLiteral("draft"));
    model->handleQuickAction(QStringLiteral("Plan my day"));
    EXPECT_TRUE(model->chatViewModel().input().isEmpty());
    EXPECT_FALSE(model->showingHome());
    ASSERT_FALSE(model->chatViewModel().messages().isEmpty());
    EXPECT_EQ(model->chatViewModel().messages().first().role, QStringLiteral("user"));
}

TEST(VantrelMainViewModel, ExportText)
{
    struct Case
    {
        const char *name;
        QList<VantrelChatMessage> messages;
        QString expected;
    };
    const Case cases[] = {
        { "empty", {}, QString() },
        { "only parts without text", { message(QStringLiteral("user"), { std::nullopt }) }, QString() },
        { "user and a two-part reply",
            { message(QStringLiteral("user"), { QStringLiteral("Hi") }),
                message(QStringLiteral("assistant"), { QStringLiteral("One"), std::nullopt, QStringLiteral("Two") }) },
            QStringLiteral("[User]\nHi\n\n[Assistant]\nOne\nTwo") },
        { "white space only is left out",
            { message(QStringLiteral("user"), { QStringLiteral("  \n ") }),
                message(QStringLiteral("ASSISTANT"), { QStringLiteral("  ok \n") }) },
            QStringLiteral("[Assistant]\nok") },
        { "roles are capitalised per word", { message(QStringLiteral("tool result"), { QStringLiteral("x") }) },
            QStringLiteral("[Tool Result]\nx") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VantrelMainViewModel::buildChatText(c.messages), c.expected) << c.name;
}

TEST(AppWindowRouter, MainWindowAllowedOnlyWithAllThree)
{
    for (int bits = 0; bits < 8; ++bits) {
        const bool signedIn = bits & 1, continuing = bits & 2, seen = bits & 4;
        EXPECT_EQ(AppWindowRouter::isMainWindowAllowed(signedIn, continuing, seen), signedIn && !continuing && seen)
            << bits;
    }
}

TEST(AppWindowRouter, ClosingRule)
{
    using Facts = AppWindowRouter::WindowFacts;
    const auto ordinary = [] {
        Facts f;
        f.visible = true;
        f.className = QStringLiteral("QWidgetWindow");
        return f;
    };
    struct Case
    {
        const char *name;
        std::function<void(Facts &)> change;
        bool closes;
    };
    const Case cases[] = {
        { "an ordinary visible window", [](Facts &) {}, true },
        { "hidden", [](Facts &f) { f.visible = false; }, false },
        { "the kept window", [](Facts &f) { f.isKept = true; }, false },
        { "a modal dialog", [](Facts &f) { f.isModal = true; }, false },
        { "a non-modal alert", [](Facts &f) { f.isDialog = true; }, false },
        { "a popup or tool window", [](Facts &f) { f.isPanelType = true; }, false },
        { "our own panel", [](Facts &f) { f.isOwnPanel = true; }, false },
        { "a status bar window", [](Facts &f) { f.className = QStringLiteral("TrayStatusBarWindow"); }, false },
        { "a menu bar window", [](Facts &f) { f.className = QStringLiteral("AppMenuBarHost"); }, false },
        { "class names are case-sensitive", [](Facts &f) { f.className = QStringLiteral("statusbarish"); }, true },
    };
    for (const Case &c : cases) {
        Facts f = ordinary();
        c.change(f);
        EXPECT_EQ(AppWindowRouter::shouldCloseWindow(f), c.closes) << c.name;
    }
}

TEST(AppWindowRouter, SignedInAndSeenShowsTheMainWindowAndClosesOthers)
{
    RoutingHarness h;
    test::runVoidTask(
        h.auth.signIn(QStringLiteral("t"), QStringLiteral("ada@example.com"), QStringLiteral("u"), std::nullopt));
    h.state.setOnboardingSeen(true);
    QWindow onboarding;
    onboarding.show();
    h.onboarding.setWindow(&onboarding);
    QWindow settings;
    settings.show();
    QWindow tool;
    tool.setFlags(Qt::Tool);
    tool.show();
    QWindow modal;
    modal.setModality(Qt::ApplicationModal);
    modal.show();
    QWindow panel;
    panel.setProperty("vantrelPanel", true);
    panel.show();

    AppWindowRouter::showPrimaryWindowForCurrentAuthState();
    EXPECT_EQ(h.presenter.calls, QStringList { QStringLiteral("show:-:1") });
    EXPECT_EQ(h.onboarding.window(), nullptr);
    EXPECT_FALSE(onboarding.isVisible());
    EXPECT_FALSE(settings.isVisible());
    EXPECT_TRUE(tool.isVisible());
    EXPECT_TRUE(modal.isVisible());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(h.presenter.window()->isVisible());
}

TEST(AppWindowRouter, OtherwiseOnboardingAndTheMainWindowIsHidden)
{
    struct Case
    {
        const char *name;
        bool signedIn, seen, continuing;
    };
    const Case cases[] = {
        { "signed in, onboarding not seen", true, false, false },
        { "signed out", false, true, false },
        { "onboarding continues after sign-in", true, true, true },
    };
    for (const Case &c : cases) {
        RoutingHarness h;
        h.state.setOnboardingSeen(true);
        test::runVoidTask(
            h.auth.signIn(QStringLiteral("t"), QStringLiteral("ada@example.com"), QStringLiteral("u"), std::nullopt));
        AppWindowRouter::showPrimaryWindowForCurrentAuthState();
        ASSERT_TRUE(h.presenter.window()->isVisible()) << c.name;

        if (!c.signedIn)
            test::runVoidTask(h.auth.signOut());
        h.state.setOnboardingSeen(c.seen);
        h.onboarding.setShouldContinueAfterSignIn(c.continuing);
        AppWindowRouter::showPrimaryWindowForCurrentAuthState();
        EXPECT_EQ(h.presenter.calls.last(), QStringLiteral("orderOut")) << c.name;
        ASSERT_NE(h.presenter.window(), nullptr) << "hidden, not closed";
        EXPECT_FALSE(h.presenter.window()->isVisible()) << c.name;
        ASSERT_NE(h.onboarding.window(), nullptr) << c.name;
        EXPECT_TRUE(h.onboarding.window()->isVisible()) << c.name;
        // Again with the same inputs: the same onboarding window comes forward.
        AppWindowRouter::showPrimaryWindowForCurrentAuthState();
        EXPECT_EQ(h.onboardingWindowsMade, 1) << c.name;
    }
}

TEST(AppWindowRouter, OnboardingShowWhenNoLongerNeededRoutes)
{
    RoutingHarness h;
    test::runVoidTask(
        h.auth.signIn(QStringLiteral("t"), QStringLiteral("ada@example.com"), QStringLiteral("u"), std::nullopt));
    h.state.setOnboardingSeen(true);
    h.onboarding.show();
    EXPECT_EQ(h.onboardingWindowsMade, 0);
    EXPECT_EQ(h.presenter.calls, QStringList { QStringLiteral("show:-:1") });
}

TEST(AppWindowRouter, NixModeMarksOnboardingCompleteAndShowsNothing)
{
    RoutingHarness h;
    h.nix = true;
    h.onboarding.show();
    EXPECT_EQ(h.onboardingWindowsMade, 0);
    EXPECT_TRUE(h.state.onboardingSeen());
}

TEST(AppWindowRouter, MarkOnboardingCompleteTwice)
{
    RoutingHarness h;
    const std::shared_ptr<UserDefaults> standard = UserDefaults::standard();
    for (int i = 0; i < 2; ++i) {
        AppWindowRouter::markOnboardingComplete();
        EXPECT_EQ(standard->storedBool(QStringLiteral("vantrel.onboardingSeen")), true);
        EXPECT_EQ(standard->integer(QStringLiteral("vantrel.onboardingVersion")), 7);
        EXPECT_TRUE(h.state.onboardingSeen());
    }
    EXPECT_TRUE(h.presenter.calls.isEmpty()) << "it shows no window";
}
