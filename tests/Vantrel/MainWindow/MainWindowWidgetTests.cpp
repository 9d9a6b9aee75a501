// The main window as widgets (offscreen): the controller's gate, hide-on-close and the release
// of a closed window, show on a conversation or a fresh one, the geometry kept under
// "VantrelMainWindow", the sidebar and tab content, the shortcuts, the conversation toolbar
// (clear, sessions, export and its failure message), the microphone over the dictation engine,
// and the routing with real windows. The chat talks to the development gateway on loopback.
#include "DevGateway.h"
#include "DevGatewayChatHandlers.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/ChatSessionsSheet.h"
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Dictation/InlineSpeechRecognizer.h"
#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/MainWindow/AskVantrelService.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/MainWindow/UserGuidePages.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/CommandPalette.h"
#include "Vantrel/MainWindow/Widgets/HomeAttachmentChip.h"
#include "Vantrel/MainWindow/Widgets/MainWindowTabContent.h"
#include "Vantrel/MainWindow/Widgets/OnboardingPlaceholderWindow.h"
#include "Vantrel/MainWindow/Widgets/UserGuideView.h"
#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"
#include "Vantrel/MainWindow/Widgets/VantrelGridPattern.h"
#include "Vantrel/MainWindow/Widgets/VantrelHomeView.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainView.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "Vantrel/MainWindow/Widgets/VantrelSidebar.h"
#include "Vantrel/Pairing/Widgets/MessageBoxAlertPresenter.h"
#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/Platform/SingleInstance.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/State/VisibleChatSession.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "../Support/OutsideReader.h"
#include "MainWindowHarness.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::devgateway::DevGateway;
using vantrel::test::MainWindowHarness;
using vantrel::test::waitUntil;

namespace {

const QString mainKey = QStringLiteral("agent:main:main");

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

TEST(VantrelMainWindow, AClosedWindowIsReleasedAndComesBackUnchanged)
{
    MainWindowHarness h;
    h.makeController(std::chrono::milliseconds(1));
    h.signIn();
    h.controller->show(QStringLiteral("agent:main:other"), false);
    h.model().chatViewModel().setInput(QStringLiteral("half a thought"));
    QPointer<VantrelMainWindow> first = h.controller->mainWindow();
    ASSERT_NE(first, nullptr);

    // A dialog of the window that is still open keeps the window.
    auto *dialog = new QDialog(first);
    dialog->show();
    first->close();
    test::runPastArmedTimers({ h.controller.get() });
    ASSERT_NE(first, nullptr) << "released under an open dialog";
    dialog->close();
    test::runPastArmedTimers({ h.controller.get() });
    EXPECT_EQ(first, nullptr) << "a closed window is destroyed";
    EXPECT_EQ(h.controller->mainWindow(), nullptr);
    EXPECT_EQ(h.controller->mainView(), nullptr);
    ASSERT_NE(h.controller->rootModel(), nullptr) << "the model stays";
    EXPECT_TRUE(h.defaults->string(MainWindowPresenter::geometryDefaultsKey).has_value());

    // Rebuilt on the next show: the same conversation and what was typed.
    h.controller->show(std::nullopt, false);
    ASSERT_NE(h.controller->mainWindow(), nullptr);
    EXPECT_TRUE(h.controller->mainWindow()->isVisible());
    EXPECT_EQ(h.controller->visibleSessionKey(), QStringLiteral("agent:main:other"));
    EXPECT_EQ(h.conversation()->chatView()->composer()->textEdit()->toPlainText(), QStringLiteral("half a thought"));

    // The same for another tab; a window shown again in time is kept.
    h.model().setSelectedTab(VantrelTab::history);
    QPointer<VantrelMainWindow> second = h.controller->mainWindow();
    second->close();
    h.controller->show(std::nullopt, false);
    test::runPastArmedTimers({ h.controller.get() });
    EXPECT_EQ(h.controller->mainWindow(), second.data()) << "shown again before the delay";
    second->close();
    test::runPastArmedTimers({ h.controller.get() });
    EXPECT_EQ(second, nullptr);
    h.controller->show(std::nullopt, false);
    EXPECT_EQ(h.controller->mainView()->contentID(), QStringLiteral("history"));
}

TEST(VantrelMainWindow, ReportsTheSessionOnScreen)
{
    VisibleChatSession visible;
    SharedInstance<VisibleChatSession>::Scoped visibleScope(visible);
    MainWindowHarness h;
    h.signIn();
    h.controller->show(QStringLiteral("agent:main:other"), false);
    EXPECT_EQ(visible.mainWindowSessionKey(), QStringLiteral("agent:main:other"));
    h.model().switchToSession(mainKey);
    EXPECT_EQ(visible.mainWindowSessionKey(), mainKey);
    h.controller->mainWindow()->close(); // hidden, not closed
    EXPECT_EQ(visible.mainWindowSessionKey(), std::nullopt);
    h.model().switchToSession(QStringLiteral("agent:main:third"));
    EXPECT_EQ(visible.mainWindowSessionKey(), std::nullopt) << "a hidden window shows nothing";
    h.controller->show(std::nullopt, false);
    EXPECT_EQ(visible.mainWindowSessionKey(), QStringLiteral("agent:main:third"));
    EXPECT_EQ(visible.sessionKey(), QStringLiteral("agent:main:third"));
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

    // Ctrl+N: a fresh chat on the chat tab, on its home view.
    ASSERT_NE(view->shortcut(QStringLiteral("Ctrl+N")), nullptr);
    Q_EMIT view->shortcut(QStringLiteral("Ctrl+N"))->activated();
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::chat);
    ASSERT_NE(view->homeView(), nullptr);
    EXPECT_EQ(view->currentContent(), view->homeView());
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

// A screen reader does with the sidebar's tabs and the palette's rows what a click does, and reads
// which tab is shown; the connection dot says its state.
TEST(VantrelMainWindow, AReaderSwitchesTabsAndRunsPaletteRowsAsClicksDo)
{
    AppAccessibility::install();
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false);
    VantrelMainView *view = h.controller->mainView();
    VantrelSidebar *sidebar = view->sidebar();
    const auto read = [](QWidget *widget) { return QAccessible::queryAccessibleInterface(widget); };
    for (const VantrelTab tab : { VantrelTab::history, VantrelTab::settings, VantrelTab::tasks, VantrelTab::chat }) {
        SCOPED_TRACE(vantrelTabTitle(tab).toStdString());
        QAccessibleInterface *button = read(sidebar->tabButton(tab));
        EXPECT_EQ(button->role(), QAccessible::PageTab);
        EXPECT_FALSE(button->state().selected);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(waitUntil([&] { return h.model().selectedTab() == tab; }));
        for (const VantrelTab other : allVantrelTabs())
            EXPECT_EQ(bool(read(sidebar->tabButton(other))->state().selected), other == tab);
    }
    EXPECT_FALSE(read(sidebar->indicator())->text(QAccessible::Name).isEmpty());

    view->toggleCommandPalette();
    ASSERT_NE(view->commandPalette(), nullptr);
    QAccessibleInterface *row = read(view->commandPalette()->row(PaletteAction::settings));
    EXPECT_EQ(row->text(QAccessible::Name), PaletteActions::title(PaletteAction::settings));
    EXPECT_EQ(row->text(QAccessible::Description), PaletteActions::shortcutHint(PaletteAction::settings));
    ASSERT_TRUE(row->actionInterface());
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([&] { return h.model().selectedTab() == VantrelTab::settings; }));
}

// The same from a screen reader in a process of its own, over the accessibility bus: each tab
// button's action shows its tab, and that button alone reads as selected (run by
// VantrelTests.OutsideScreenReader under X).
TEST(VantrelMainWindow, AnOutsideReaderSwitchesTabsWithTheSidebarsButtons)
{
    if (!test::onDesktopWithAccessibilityBus()) {
        ASSERT_FALSE(test::readerRequired()) << "no accessibility bus (at-spi2-core: scripts/install-deps.sh)";
        GTEST_SKIP() << "no accessibility bus here (run by VantrelTests.OutsideScreenReader under X)";
    }
    AppAccessibility::install();
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false);
    test::OutsideReader reader;
    ASSERT_TRUE(reader.waitUntilReading());
    ASSERT_TRUE(reader.waitForWalks(1));
    for (const VantrelTab tab : { VantrelTab::history, VantrelTab::tasks, VantrelTab::settings, VantrelTab::chat }) {
        const QString title = vantrelTabTitle(tab);
        SCOPED_TRACE(title.toStdString());
        ASSERT_NE(h.model().selectedTab(), tab);
        const QString answer = reader.ask(QStringLiteral("act ") + title);
        EXPECT_EQ(answer, QStringLiteral("acted %1 Press: selected 1, others 0, role page tab").arg(title));
        EXPECT_EQ(h.model().selectedTab(), tab);
    }
    QString summary;
    EXPECT_TRUE(reader.quit(summary)) << summary.toStdString();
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
    // No documents folder in this home: the dialog starts at home, not in the working directory.
    ASSERT_FALSE(QFileInfo::exists(QDir::home().filePath(QStringLiteral("Documents"))));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir::home().canonicalPath());
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return conversation->exportDialog() == nullptr; }));
    ASSERT_TRUE(QDir::home().mkpath(QStringLiteral("Documents")));
    conversation->exportChatAsText();
    ASSERT_NE(conversation->exportDialog(), nullptr);
    EXPECT_EQ(QDir(conversation->exportDialog()->directory()).canonicalPath(),
        QDir(QDir::home().filePath(QStringLiteral("Documents"))).canonicalPath());
    conversation->exportDialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return conversation->exportDialog() == nullptr; }));
    QDir(QDir::home().filePath(QStringLiteral("Documents"))).removeRecursively();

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

// A pairing alert is a non-modal message box; routing at launch must leave it to the user (a
// closed alert answers "Later" for them).
TEST(VantrelMainWindow, RoutingLeavesAPairingAlertOpen)
{
    MainWindowHarness h;
    h.signIn();
    MessageBoxAlertPresenter alerts;
    std::optional<int> answer;
    const auto handle = alerts.present(QStringLiteral("Allow device to connect?"), QStringLiteral("Device: phone"),
        [&](int response) { answer = response; });
    QMessageBox *box = alerts.box(handle);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->windowModality(), Qt::NonModal);
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));

    AppWindowRouter::showPrimaryWindowForCurrentAuthState();
    AppWindowRouter::closeExtraneousWindows(h.controller->window());
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.controller->mainWindow()->isVisible());
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(answer.has_value());
    alerts.end(handle);
}

namespace {

QByteArray imageBytes(const char *format)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

TEST(VantrelHomeView, ComposerKeysCardsAndSendButton)
{
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false); // makes the window's chat
    h.controller->orderOut();
    chat::VantrelChatViewModel &chat = h.model().chatViewModel();
    QStringList sent;
    VantrelHomeView home(chat, [&](const QString &text) { sent << text; });
    home.setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(18, 30)); });
    home.resize(900, 700);
    home.show();
    EXPECT_EQ(home.greeting(), QStringLiteral("Good evening, Ada.")); // from the signed-in e-mail
    EXPECT_EQ(home.greetingLabel()->text(), home.greeting());
    EXPECT_EQ(home.textArea()->placeholderText(), QStringLiteral("Ask Vantrel anything\u2026"));
    EXPECT_FALSE(home.sendButton()->isEnabled());

    QPlainTextEdit *text = home.textArea();
    text->setPlainText(QStringLiteral("  \n "));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("  \n "));
    EXPECT_FALSE(home.sendButton()->isEnabled());

    text->setPlainText(QStringLiteral("first"));
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(2);
    text->setTextCursor(cursor);
    QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(text, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("first\n\n")); // at the end, wherever the cursor was
    EXPECT_TRUE(home.sendButton()->isEnabled());
    text->setPlainText(QStringLiteral("\n  hello there \n"));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(sent, QStringList { QStringLiteral("hello there") });
    EXPECT_TRUE(text->toPlainText().isEmpty());

    // A card sends its own text and leaves the composer alone.
    text->setPlainText(QStringLiteral("draft"));
    ASSERT_EQ(home.quickActionCards().size(), 4);
    home.quickActionCards().at(1)->click();
    EXPECT_EQ(sent.last(), QStringLiteral("What's on my calendar this week?"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("draft"));

    // A path pasted into typed text goes; the typed text stays.
    text->setPlainText(QStringLiteral("summarise  please"));
    cursor = text->textCursor();
    cursor.setPosition(10);
    cursor.insertText(QStringLiteral("/home/ada/report.pdf"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("summarise  please"));

    // Attachments alone do not enable sending; a chip's button removes exactly its attachment.
    text->clear();
    chat.addImageAttachment(imageBytes("PNG"), QStringLiteral("a.png"), QStringLiteral("image/png"));
    chat.addImageAttachment(imageBytes("PNG"), QStringLiteral("a.png"), QStringLiteral("image/png"));
    ASSERT_TRUE(waitUntil([&] { return home.attachmentChips().size() == 2; }));
    EXPECT_FALSE(home.sendButton()->isEnabled());
    const QUuid second = chat.attachments().at(1).id;
    home.attachmentChips().at(0)->removeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return home.attachmentChips().size() == 1; }));
    EXPECT_EQ(chat.attachments().value(0).id, second);
}

TEST(VantrelHomeView, DropsAttachFilesOnceAndOnlyPngData)
{
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false); // makes the window's chat
    h.controller->orderOut();
    chat::VantrelChatViewModel &chat = h.model().chatViewModel();
    VantrelHomeView home(chat, [](const QString &) {});
    home.resize(900, 700);
    home.show();

    const QString dir = h.isolated.path(QStringLiteral("drop"));
    QDir().mkpath(dir);
    QList<QUrl> urls;
    for (const char *name : { "notes.md", "data.csv" }) {
        QFile file(dir + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        urls << QUrl::fromLocalFile(file.fileName());
    }
    urls << QUrl(QStringLiteral("https://example.com/remote.txt"));
    QMimeData files;
    files.setUrls(urls);
    files.setData(QStringLiteral("image/png"), imageBytes("PNG")); // a file and an image: the file wins
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&home, &enter);
    EXPECT_TRUE(home.isDropTargeted());
    EXPECT_TRUE(waitUntil([&] { return home.dropOverlay()->isVisible(); }));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&home, &drop);
    EXPECT_FALSE(home.isDropTargeted());
    ASSERT_TRUE(waitUntil([&] { return chat.attachments().size() == 2; }));
    EXPECT_EQ(chat.attachments().at(0).fileName, QStringLiteral("notes.md"));
    EXPECT_TRUE(waitUntil([&] { return !home.dropOverlay()->isVisible(); }));

    QMimeData png;
    png.setData(QStringLiteral("image/png"), imageBytes("PNG"));
    EXPECT_TRUE(VantrelHomeView::handleDrop(&png, chat));
    ASSERT_TRUE(waitUntil([&] { return chat.attachments().size() == 3; }));
    EXPECT_EQ(chat.attachments().at(2).fileName, QStringLiteral("dropped-image.png"));
    EXPECT_EQ(chat.attachments().at(2).mimeType, QStringLiteral("image/png"));
    QMimeData jpeg;
    jpeg.setData(QStringLiteral("image/jpeg"), imageBytes("JPG"));
    EXPECT_TRUE(VantrelHomeView::handleDrop(&jpeg, chat));
    QCoreApplication::processEvents();
    EXPECT_EQ(chat.attachments().size(), 3);
    // The composer's text area leaves file drags to the view around it, which attaches them.
    QDragEnterEvent onText(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(home.textArea()->viewport(), &onText);
    EXPECT_TRUE(home.isDropTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&home, &leave);
}

TEST(VantrelHomeView, ModelPickerAndStatusFollowTheChat)
{
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false);
    VantrelHomeView *home = h.controller->mainView()->homeView();
    ASSERT_NE(home, nullptr);
    chat::VantrelChatViewModel &chat = h.model().chatViewModel();
    ASSERT_TRUE(waitUntil([&] { return chat.healthOK() && !chat.modelChoices().isEmpty(); }));
    EXPECT_EQ(home->activeModelLabel(), chat.modelChoices().front().displayLabel());
    EXPECT_EQ(home->statusText(), QStringLiteral("Connected | ") + home->activeModelLabel());
    const QList<QAction *> items = home->modelButton()->menu()->actions();
    ASSERT_EQ(items.size(), chat.modelChoices().size());
    if (items.size() > 1) {
        items.at(1)->trigger();
        ASSERT_TRUE(waitUntil([&] { return chat.modelSelectionID() == chat.modelChoices().at(1).selectionID(); }));
        EXPECT_EQ(home->modelButton()->text(), chat.modelChoices().at(1).displayLabel());
    }
    // The signed-in e-mail names the greeting.
    EXPECT_TRUE(home->greeting().endsWith(QStringLiteral(", Ada.")));

    // Sending from home shows the conversation, and a fresh chat a new home view.
    home->textArea()->setPlainText(QStringLiteral("hello"));
    QTest::keyClick(home->textArea(), Qt::Key_Return);
    EXPECT_EQ(h.controller->mainView()->contentID(), QStringLiteral("chat-active"));
    EXPECT_TRUE(waitUntil([&] { return h.controller->mainView()->homeView() == nullptr; }));
    h.model().newChat();
    EXPECT_NE(h.controller->mainView()->homeView(), nullptr);
}

TEST(VantrelMainWindow, CommandPaletteFromAnyFieldAndItsActions)
{
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false);
    VantrelMainView *view = h.controller->mainView();
    QWidget *window = view->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QPlainTextEdit *field = view->homeView()->textArea();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // Ctrl+K in a text field opens the palette rather than editing the field.
    field->setPlainText(QStringLiteral("keep me"));
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    ASSERT_NE(view->commandPalette(), nullptr);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("keep me"));
    CommandPalette *palette = view->commandPalette();
    EXPECT_EQ(palette->width(), 420);
    EXPECT_EQ(palette->listedActions().size(), 4);
    EXPECT_EQ(palette->selectedIndex(), 0);

    // Filtering moves the highlight back to the first row; nothing listed: Return does nothing.
    palette->searchField()->setText(QStringLiteral("search"));
    EXPECT_TRUE(palette->listedActions().isEmpty());
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    EXPECT_EQ(view->commandPalette(), palette);
    // The arrows mean nothing to it.
    QTest::keyClick(palette->searchField(), Qt::Key_Down);
    EXPECT_EQ(view->commandPalette(), palette);
    palette->searchField()->setText(QStringLiteral("doc"));
    EXPECT_EQ(palette->listedActions(), QList<PaletteAction> { PaletteAction::help });
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return view->commandPalette() == nullptr; }));
    ASSERT_NE(view->userGuide(), nullptr);

    // The guide: seen as soon as shown, Next to the last page, Get Started closes it.
    UserGuideView *guide = view->userGuide();
    EXPECT_TRUE(waitUntil([&] { return guide->isVisible(); }));
    EXPECT_EQ(UserDefaults::standard()->storedBool(UserGuidePages::seenDefaultsKey), true);
    EXPECT_EQ(guide->dotCount(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(guide->nextButton()->text(), QStringLiteral("Next"));
        guide->nextButton()->click();
    }
    EXPECT_EQ(guide->currentPage(), 5);
    EXPECT_EQ(guide->nextButton()->text(), QStringLiteral("Get Started"));
    EXPECT_EQ(guide->bulletTexts().size(), 2);
    guide->nextButton()->click();
    EXPECT_TRUE(waitUntil([&] { return view->userGuide() == nullptr; }));
    view->showUserGuide();
    ASSERT_NE(view->userGuide(), nullptr);
    EXPECT_EQ(view->userGuide()->currentPage(), 0); // each opening starts again
    view->userGuide()->reject();

    // The esc badge and the dimmed area close it without an action; Ctrl+K toggles.
    view->toggleCommandPalette();
    ASSERT_NE(view->commandPalette(), nullptr);
    view->commandPalette()->escBadge()->click();
    EXPECT_TRUE(waitUntil([&] { return view->commandPalette() == nullptr; }));
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::chat);
    // So does the Escape key the badge names, typed into the search field.
    view->toggleCommandPalette();
    ASSERT_NE(view->commandPalette(), nullptr);
    QTest::keyClick(view->commandPalette()->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return view->commandPalette() == nullptr; }));
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::chat);
    view->toggleCommandPalette();
    QTest::mouseClick(view->paletteDimmer(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return view->commandPalette() == nullptr; }));
    view->toggleCommandPalette();
    view->toggleCommandPalette();
    EXPECT_TRUE(waitUntil([&] { return view->commandPalette() == nullptr; }));
    // A click on a row runs that row.
    view->toggleCommandPalette();
    QWidget *settingsRow = view->commandPalette()->row(PaletteAction::settings);
    ASSERT_NE(settingsRow, nullptr);
    QTest::mouseClick(settingsRow, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(h.model().selectedTab(), VantrelTab::settings);
}

// The open palette dims the whole window behind it (black at 30 %): every pixel outside the
// palette is drawn at 70 % of itself, the layer follows the window's size, never takes the
// keyboard from the palette, and goes with it.
TEST(VantrelMainWindow, ThePaletteDimsTheWholeWindowBehindIt)
{
    // As the app runs: its style over the desktop's.
    AppControlsStyle::install();
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false);
    VantrelMainView *view = h.controller->mainView();
    QWidget *window = view->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The sidebar holds still (the home view's grid moves): its pixels are compared.
    const QRect sidebar(view->sidebar()->mapTo(window, QPoint(0, 0)), view->sidebar()->size());
    const QImage before = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = before.devicePixelRatio();
    const QRect pixels(sidebar.topLeft() * ratio, sidebar.size() * ratio);
    // How many sidebar pixels are not drawn at `scale` (within rounding) of what they were.
    const auto offPixels = [&](const QImage &image, double scale) {
        int off = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QRgb was = before.pixel(x, y);
                const QRgb now = image.pixel(x, y);
                const int nowChannels[] = { qRed(now), qGreen(now), qBlue(now) };
                const int wasChannels[] = { qRed(was), qGreen(was), qBlue(was) };
                for (int c = 0; c < 3; ++c) {
                    if (std::abs(nowChannels[c] - scale * wasChannels[c]) > 2.5) {
                        ++off;
                        break;
                    }
                }
            }
        }
        return off;
    };
    int brightest = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            brightest = std::max(brightest, qGray(before.pixel(x, y)));
    }
    ASSERT_GT(brightest, 120) << "nothing bright in the sidebar to see dimmed";

    view->setCommandPaletteShown(true);
    QWidget *dimmer = view->paletteDimmer();
    ASSERT_TRUE(waitUntil([&] { return dimmer->isVisible(); }));
    EXPECT_EQ(dimmer->geometry(), view->rect());
    EXPECT_EQ(view->mapTo(window, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(view->size(), window->size());
    const QImage dimmed = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(offPixels(dimmed, 1.0 - 77.0 / 255.0), pixels.width() * pixels.height() / 100);
    // The palette keeps the keyboard; the layer takes none.
    EXPECT_EQ(dimmer->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(waitUntil([&] { return view->commandPalette()->searchField()->hasFocus(); }));
    // It follows the window's size.
    window->resize(window->size() + QSize(120, 60));
    ASSERT_TRUE(waitUntil([&] { return view->size() == window->size(); }));
    EXPECT_EQ(dimmer->geometry(), view->rect());

    view->setCommandPaletteShown(false);
    EXPECT_FALSE(dimmer->isVisible());
    window->resize(window->size() - QSize(120, 60));
    ASSERT_TRUE(waitUntil([&] { return view->size() == window->size(); }));
    const QImage after = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(offPixels(after, 1.0), pixels.width() * pixels.height() / 100);
}

// The conversation's composer takes the keyboard a moment after it shows; Ctrl+K pressed in that
// moment opened the palette, then lost its keyboard to the composer (Escape and typing went to the
// composer behind it). The open palette keeps the keyboard.
TEST(VantrelMainWindow, ThePaletteKeepsTheKeyboardWhenTheComposerTakesItLate)
{
    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, false);
    VantrelMainView *view = h.controller->mainView();
    QWidget *window = view->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    h.model().setShowingHome(false);
    ASSERT_EQ(view->contentID(), QStringLiteral("chat-active"));
    VantrelChatComposer *composer = view->conversation()->chatView()->composer();
    ASSERT_NE(composer, nullptr);
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    CommandPalette *palette = view->commandPalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(waitUntil([&] { return palette->searchField()->hasFocus(); }));
    // What the composer's deferred focus does once it is due.
    composer->textEdit()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(palette->searchField()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return view->commandPalette() == nullptr; }));
    // Closed, the window's fields take the keyboard again.
    composer->textEdit()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(waitUntil([&] { return composer->textEdit()->hasFocus(); }));
}

TEST(VantrelHomeView, ConfigureLaterSaysTheGatewayIsNotConfiguredAndWhere)
{
    test::IsolatedEnvironment isolated;
    // No gateway answers: a port that was free a moment ago.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    auto connection = test::loopbackConnection(GatewayEndpointConfig {
        QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)), QStringLiteral("t"), std::nullopt });
    AppState state(true);
    state.setConnectionMode(ConnectionMode::unconfigured);
    SettingsTabRouter router;
    SharedInstance<SettingsTabRouter>::Scoped routerScope(router);
    VantrelMainViewModel::Dependencies deps;
    deps.transport = std::make_shared<MacGatewayChatTransport>(*connection);
    deps.state = &state;
    VantrelMainViewModel model(std::move(deps));
    EXPECT_FALSE(model.gatewayConfigured());
    VantrelMainView view(model);
    view.resize(1000, 700);
    view.show();
    VantrelHomeView *home = view.homeView();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->statusText().startsWith(QStringLiteral("Gateway not configured | ")))
        << home->statusText().toStdString();
    EXPECT_TRUE(home->configureLink()->isVisible());
    EXPECT_TRUE(home->configureLink()->text().contains(QStringLiteral("Settings \u203a General")));
    // The link leads to the General pane of the window's Settings tab.
    Q_EMIT home->configureLink()->linkActivated(QStringLiteral("settings:general"));
    EXPECT_EQ(model.selectedTab(), VantrelTab::settings);
    EXPECT_EQ(router.pending(), std::optional<SettingsTab>(SettingsTab::general));
    // The conversation's connection line says the same.
    model.setSelectedTab(VantrelTab::chat);
    model.setShowingHome(false);
    QLabel *line = view.conversation()->chatView()->composer()->connectionLabel();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Gateway not configured"))) << line->text().toStdString();
    // Once a gateway is chosen, the window waits for it to connect again.
    state.setConnectionMode(ConnectionMode::local);
    EXPECT_TRUE(model.gatewayConfigured());
    EXPECT_EQ(line->text(), QStringLiteral("Connecting\u2026"));
    model.setShowingHome(true);
    ASSERT_NE(view.homeView(), nullptr);
    EXPECT_FALSE(view.homeView()->configureLink()->isVisible());
    EXPECT_TRUE(view.homeView()->statusText().startsWith(QStringLiteral("Connecting\u2026 | ")));
    test::runVoidTask(connection->shutdown());
}

#ifdef VANTREL_APP_PATH
TEST(AskVantrelService, SecondStartWithTheSwitchSendsTheSelection)
{
    MainWindowHarness h;
    h.signIn();
    AskVantrelService ask;
    SharedInstance<AskVantrelService>::Scoped askScope { ask };
    QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    SingleInstance primary(VantrelPaths::stateDirURL());
    ASSERT_EQ(primary.start({ QStringLiteral("Vantrel") }), SingleInstance::Outcome::primary);
    QStringList forwarded;
    QObject::connect(&primary, &SingleInstance::argumentsReceived, &primary, [&](const QStringList &arguments) {
        forwarded = arguments;
        if (arguments.contains(AskVantrelService::switchName))
            AskVantrelService::shared().askAboutSelection();
    });
    QString sent;
    QObject::connect(&AskVantrelService::shared(), &AskVantrelService::messageSent, &primary,
        [&](const QString &message) { sent = message; });
    QGuiApplication::clipboard()->setText(QStringLiteral("  selected words \n"), QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(QStringLiteral("  selected words \n"), QClipboard::Selection);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(VANTREL_APP_PATH), { AskVantrelService::switchName });
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000)) << "the second start stayed";
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); }));
    EXPECT_TRUE(forwarded.contains(AskVantrelService::switchName));
    EXPECT_EQ(sent, QStringLiteral("The user selected this text and wants help with it:\n\nselected words"));
    // The main window came up on the chat, which now holds the message.
    ASSERT_NE(h.controller->mainWindow(), nullptr);
    EXPECT_TRUE(waitUntil([&] {
        const auto &messages = h.model().chatViewModel().messages();
        return !messages.isEmpty() && messages.front().content.value(0).text == sent;
    }));
}
#endif
