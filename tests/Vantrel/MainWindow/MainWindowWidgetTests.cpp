// The main window as widgets (offscreen): the controller's gate, hide-on-close, show on a
// conversation or a fresh one, the geometry kept under "VantrelMainWindow", the sidebar and tab
// content, the shortcuts, the conversation toolbar (clear, sessions, export and its failure
// message), the microphone over the dictation engine, and the routing with real windows. The
// chat talks to the development gateway on loopback.
#include "DevGateway.h"
#include "DevGatewayChatHandlers.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/Chat/Widgets/ChatSessionsSheet.h"
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "Vantrel/Dictation/InlineSpeechRecognizer.h"
#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/MainWindowTabContent.h"
#include "Vantrel/MainWindow/Widgets/OnboardingPlaceholderWindow.h"
#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainView.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "Vantrel/MainWindow/Widgets/VantrelSidebar.h"
#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::devgateway::DevGateway;
using vantrel::test::waitUntil;

namespace {

const QString mainKey = QStringLiteral("agent:main:main");

// A development gateway with the demo conversation, the router's inputs and a controller whose
// models talk to that gateway.
struct MainWindowHarness
{
    MainWindowHarness()
        : gateway(DevGateway::start(0, QStringLiteral("t"), QString()))
    {
        gateway->state().chatStreamStepMs = 15;
        devgateway::chatdemo::seedChatDemo(gateway->state());
        connection
            = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), QStringLiteral("t"), std::nullopt });
        makeController();
    }

    ~MainWindowHarness()
    {
        controller.reset();
        qDeleteAll(QApplication::topLevelWidgets());
    }

    void makeController()
    {
        presenterScope.reset();
        controller.reset();
        VantrelMainWindowController::Dependencies deps;
        deps.defaults = defaults;
        deps.makeModel = [this] {
            VantrelMainViewModel::Dependencies modelDeps;
            modelDeps.transport = std::make_shared<MacGatewayChatTransport>(*connection);
            modelDeps.chatOptions.readinessRetryDelayMs = 10;
            return std::make_unique<VantrelMainViewModel>(std::move(modelDeps));
        };
        controller = std::make_unique<VantrelMainWindowController>(std::move(deps));
        presenterScope = std::make_unique<SharedInstance<MainWindowPresenter>::Scoped>(*controller);
    }

    void signIn()
    {
        test::runVoidTask(
            auth.signIn(QStringLiteral("t"), QStringLiteral("ada@example.com"), QStringLiteral("u"), std::nullopt));
        state.setOnboardingSeen(true);
    }

    VantrelMainViewModel &model() const { return *controller->rootModel(); }
    VantrelConversationView *conversation() const { return controller->mainView()->conversation(); }
    bool historyLoaded() const
    {
        return model().chatViewModel().hasBootstrapped() && !model().chatViewModel().isLoading()
            && !model().chatViewModel().messages().isEmpty();
    }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    AuthStore auth { defaults };
    AppState state { true };
    int onboardingShown = 0;
    OnboardingController onboarding { OnboardingController::Dependencies { [this]() -> QWindow * {
                                                                              ++onboardingShown;
                                                                              auto *window
                                                                                  = new OnboardingPlaceholderWindow();
                                                                              window->winId();
                                                                              return window->windowHandle();
                                                                          },
        {} } };
    SharedInstance<AuthStore>::Scoped authScope { auth };
    SharedInstance<AppState>::Scoped stateScope { state };
    SharedInstance<OnboardingController>::Scoped onboardingScope { onboarding };
    std::unique_ptr<VantrelMainWindowController> controller;
    std::unique_ptr<SharedInstance<MainWindowPresenter>::Scoped> presenterScope;
};

} // namespace

TEST(VantrelMainWindow, ShowBeforeSignInOpensOnboardingOnly)
{
    MainWindowHarness h;
    h.controller->show(std::nullopt, true);
    EXPECT_EQ(h.controller->mainWindow(), nullptr);
    EXPECT_EQ(h.controller->rootModel(), nullptr);
    EXPECT_EQ(h.onboardingShown, 1);
    ASSERT_NE(h.onboarding.window(), nullptr);
    EXPECT_TRUE(h.onboarding.window()->isVisible());

    // Signing in and finishing onboarding: the router closes onboarding and opens the window.
    h.signIn();
    AppWindowRouter::showPrimaryWindowForCurrentAuthState();
    ASSERT_NE(h.controller->mainWindow(), nullptr);
    EXPECT_TRUE(h.controller->mainWindow()->isVisible());
    EXPECT_EQ(h.onboarding.window(), nullptr);
    EXPECT_TRUE(waitUntil([] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<OnboardingPlaceholderWindow *>(w))
                return false;
        }
        return true;
    })) << "the placeholder closes and deletes itself";
}

TEST(VantrelMainWindow, DarkWindowThatHidesInsteadOfClosing)
{
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false);
    VantrelMainWindow *window = h.controller->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vantrel"));
    EXPECT_EQ(window->minimumSize(), QSize(1050, 700));
    EXPECT_EQ(window->palette().color(QPalette::Window), VantrelTheme::bgPrimary());
    EXPECT_TRUE(h.model().showingHome()) << "a first show starts fresh whatever resetToChat says";
    EXPECT_EQ(h.controller->visibleSessionKey(), h.model().chatViewModel().sessionKey());

    h.model().setSelectedTab(VantrelTab::history);
    h.model().switchToSession(mainKey);
    EXPECT_FALSE(window->close()) << "closing is refused";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(h.controller->mainWindow(), window);
    EXPECT_EQ(h.controller->visibleSessionKey(), std::nullopt);

    // Back unchanged.
    h.controller->show(std::nullopt, false);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::history);
    EXPECT_EQ(h.controller->visibleSessionKey(), mainKey);

    // On a given conversation: the chat tab, that session.
    window->close();
    h.controller->show(QStringLiteral("agent:main:other"), false);
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::chat);
    EXPECT_FALSE(h.model().showingHome());
    EXPECT_EQ(h.controller->visibleSessionKey(), QStringLiteral("agent:main:other"));

    // Reset: a fresh chat on the home view.
    h.controller->show(std::nullopt, true);
    EXPECT_TRUE(h.model().showingHome());
    EXPECT_TRUE(h.model().chatViewModel().sessionKey().startsWith(QStringLiteral("chat-")));
}

TEST(VantrelMainWindow, InjectAndSendNeedsAWindow)
{
    MainWindowHarness h;
    h.controller->injectAndSend(QStringLiteral("ignored"));
    EXPECT_EQ(h.controller->rootModel(), nullptr);
    h.signIn();
    h.controller->show(std::nullopt, false);
    h.model().setSelectedTab(VantrelTab::settings);
    h.controller->injectAndSend(QStringLiteral("Summarise my inbox"));
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::chat);
    EXPECT_FALSE(h.model().showingHome());
    ASSERT_FALSE(h.model().chatViewModel().messages().isEmpty());
    EXPECT_EQ(h.model().chatViewModel().messages().first().content.first().text, QStringLiteral("Summarise my inbox"));
}

TEST(VantrelMainWindow, GeometryIsKeptAndPulledBackOnScreen)
{
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false);
    VantrelMainWindow *window = h.controller->mainWindow();
    window->setGeometry(QRect(QPoint(20, 30), QSize(1100, 720)));
    window->close();
    ASSERT_TRUE(h.defaults->string(MainWindowPresenter::geometryDefaultsKey).has_value());

    // A new process: the saved frame comes back.
    h.makeController();
    h.controller->show(std::nullopt, false);
    EXPECT_EQ(h.controller->mainWindow()->size(), QSize(1100, 720));

    // A frame saved on a screen that is gone is pulled back onto the primary screen.
    VantrelMainWindow *second = h.controller->mainWindow();
    second->move(QPoint(30000, 30000));
    h.controller->saveGeometry();
    h.makeController();
    h.controller->show(std::nullopt, false);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.intersects(h.controller->mainWindow()->frameGeometry()))
        << h.controller->mainWindow()->frameGeometry().x();
}

TEST(VantrelMainWindow, SidebarTabsAndShortcuts)
{
    MainWindowHarness h;
    MainWindowTabContent::setFactory(VantrelTab::tasks, [](QWidget *parent) {
        auto *label = new QLabel(QStringLiteral("tasks from a factory"), parent);
        label->setObjectName(QStringLiteral("tasksPage"));
        return label;
    });
    h.signIn();
    h.controller->show(std::nullopt, false);
    VantrelMainView *view = h.controller->mainView();
    VantrelSidebar *sidebar = view->sidebar();
    EXPECT_EQ(view->contentID(), QStringLiteral("chat-home"));
    EXPECT_EQ(sidebar->tabButton(VantrelTab::chat)->look(), SidebarButton::Look::selected);
    EXPECT_EQ(sidebar->tabButton(VantrelTab::history)->toolTip(), QStringLiteral("History"));
    EXPECT_EQ(sidebar->newChatButton()->accessibleName(), QStringLiteral("New Chat"));
    EXPECT_EQ(sidebar->indicator()->toolTip(), QStringLiteral("Reconnecting…"));
    EXPECT_TRUE(waitUntil([&] { return h.model().chatViewModel().healthOK(); }));
    EXPECT_EQ(sidebar->indicator()->toolTip(), QStringLiteral("Connected"));

    sidebar->tabButton(VantrelTab::settings)->click();
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::settings);
    EXPECT_EQ(view->contentID(), QStringLiteral("settings"));
    EXPECT_EQ(view->currentContent()->objectName(), QStringLiteral("tabPlaceholder"));
    EXPECT_EQ(sidebar->tabButton(VantrelTab::settings)->look(), SidebarButton::Look::selected);
    EXPECT_EQ(sidebar->tabButton(VantrelTab::chat)->look(), SidebarButton::Look::plain);
    sidebar->tabButton(VantrelTab::tasks)->click();
    EXPECT_EQ(view->currentContent()->objectName(), QStringLiteral("tasksPage"));
    MainWindowTabContent::setFactory(VantrelTab::tasks, {});

    // Ctrl+N: a fresh chat on the chat tab.
    ASSERT_NE(view->shortcut(QStringLiteral("Ctrl+N")), nullptr);
    Q_EMIT view->shortcut(QStringLiteral("Ctrl+N"))->activated();
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::chat);
    EXPECT_EQ(view->currentContent(), view->conversation());
    // Ctrl+, : settings, and again changes nothing.
    Q_EMIT view->shortcut(QStringLiteral("Ctrl+,"))->activated();
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::settings);
    Q_EMIT view->shortcut(QStringLiteral("Ctrl+,"))->activated();
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::settings);
    // The sidebar's new-chat button.
    sidebar->newChatButton()->click();
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::chat);
    // Ctrl+W hides the window; it is still there.
    Q_EMIT view->shortcut(QStringLiteral("Ctrl+W"))->activated();
    EXPECT_FALSE(h.controller->mainWindow()->isVisible());
    EXPECT_NE(h.controller->mainWindow(), nullptr);
}

TEST(VantrelMainWindow, ConversationToolbar)
{
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false);
    VantrelConversationView *conversation = h.conversation();
    EXPECT_EQ(conversation->clearButton()->text(), QStringLiteral("Clear chat"));
    EXPECT_EQ(conversation->clearButton()->toolTip(), QStringLiteral("Start a fresh conversation"));
    EXPECT_EQ(conversation->exportButton()->toolTip(), QStringLiteral("Export conversation as text"));

    // Nothing to export yet: no dialog.
    conversation->exportChatAsText();
    EXPECT_EQ(conversation->exportDialog(), nullptr);

    h.model().switchToSession(mainKey);
    ASSERT_TRUE(waitUntil([&] { return h.historyLoaded(); }));
    EXPECT_EQ(h.controller->mainView()->contentID(), QStringLiteral("chat-active"));

    conversation->exportChatAsText();
    QFileDialog *dialog = conversation->exportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/vantrel-chat-export.txt")));
    dialog->reject();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(conversation->saveExport(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    EXPECT_EQ(written, VantrelMainViewModel::buildChatText(h.model().chatViewModel().messages()));
    EXPECT_TRUE(written.startsWith(QLatin1Char('[')));
    EXPECT_EQ(conversation->errorBox(), nullptr);

    // A failed write is reported, not ignored.
    EXPECT_FALSE(conversation->saveExport(dir.filePath(QStringLiteral("missing/folder/out.txt"))));
    ASSERT_NE(conversation->errorBox(), nullptr);
    EXPECT_TRUE(conversation->errorBox()->isVisible());
    EXPECT_EQ(conversation->errorBox()->text(), QStringLiteral("The conversation could not be saved."));
    conversation->errorBox()->close();

    // The sessions sheet.
    conversation->sessionsButton()->click();
    ASSERT_NE(conversation->sessionsSheet(), nullptr);
    EXPECT_TRUE(conversation->sessionsSheet()->isVisible());
    conversation->sessionsButton()->click();
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.cbegin(), windows.cend(),
                  [](QWidget *w) { return qobject_cast<ChatSessionsSheet *>(w) && w->isVisible(); }),
        1)
        << "a second click raises the open sheet";
    conversation->sessionsSheet()->close();

    // Clear chat: a fresh session on the home view.
    const QString before = h.model().chatViewModel().sessionKey();
    conversation->clearButton()->click();
    EXPECT_TRUE(h.model().showingHome());
    EXPECT_NE(h.model().chatViewModel().sessionKey(), before);
}

TEST(VantrelMainWindow, MicrophoneTogglesDictation)
{
    MainWindowHarness h;
    // No microphone exists in a test run: the engine runs over its fakes.
    FakeSpeechRecognizer *recognizer = nullptr;
    InlineSpeechRecognizer::Dependencies deps;
    deps.ensurePermissions = [](bool) -> QCoro::Task<bool> { co_return true; };
    deps.localeIdentifier = [] { return QStringLiteral("en-US"); };
    deps.makeRecognizer = [&recognizer](const QString &) -> std::unique_ptr<SpeechRecognizer> {
        auto fake = std::make_unique<FakeSpeechRecognizer>();
        recognizer = fake.get();
        return fake;
    };
    deps.makeCaptureSource = [] { return std::make_unique<FakeAudioCaptureSource>(); };
    deps.defaultInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("mic-1")); };
    deps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic-1") }; };
    deps.defaultInputDeviceSummary = [] { return QStringLiteral("defaultInput=Test Mic (mic-1)"); };
    InlineSpeechRecognizer engine(std::move(deps));
    SharedInstance<InlineSpeechRecognizer>::Scoped engineScope(engine);

    h.signIn();
    h.controller->show(mainKey, false);
    VantrelConversationView *conversation = h.conversation();
    conversation->toggleChatMic();
    EXPECT_TRUE(conversation->isMicRecording());
    ASSERT_TRUE(waitUntil([&] { return engine.isCapturing() && recognizer && recognizer->openRun != 0; }));
    recognizer->emitPartial(recognizer->openRun, QStringLiteral("remind me"));
    EXPECT_EQ(h.model().chatViewModel().input(), QStringLiteral("remind me"));
    recognizer->emitPartial(recognizer->openRun, QStringLiteral("remind me tomorrow"));
    EXPECT_EQ(h.model().chatViewModel().input(), QStringLiteral("remind me tomorrow"));

    conversation->toggleChatMic();
    EXPECT_TRUE(waitUntil([&] { return !conversation->isMicRecording(); }));
    EXPECT_EQ(h.model().chatViewModel().input(), QStringLiteral("remind me tomorrow"));
}

TEST(VantrelMainWindow, RoutingLeavesDialogsPopupsAndPanelsOpen)
{
    MainWindowHarness h;
    h.signIn();
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    settings.show();
    QDialog prompt;
    prompt.open(); // window-modal, like an approval prompt
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.resize(200, 100);
    panel.show();

    AppWindowRouter::showPrimaryWindowForCurrentAuthState();
    EXPECT_TRUE(h.controller->mainWindow()->isVisible());
    EXPECT_FALSE(settings.isVisible());
    EXPECT_TRUE(prompt.isVisible());
    EXPECT_TRUE(panel.isVisible());

    // A menu open while the routing runs again (activating a window closes popups by itself,
    // so the closing step runs alone here).
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    AppWindowRouter::closeExtraneousWindows(h.controller->window());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(prompt.isVisible());
    EXPECT_TRUE(h.controller->mainWindow()->isVisible());
    menu.close();
    prompt.close();
}
