// The main window: the home view (with attachments and the drop overlay), the conversation with
// its toolbar over the development gateway's demo conversation (served in memory), the command
// palette, the user guide, a tab that shows its placeholder, the General and About panes on the
// Settings tab, every Settings pane signed in over the development gateway's data, the
// conversation's export dialog, and the onboarding placeholder window. The window is dark
// whatever the desktop palette.
#include "DevGateway.h"
#include "DevGatewayChatHandlers.h"
#include "DevGatewayConnection.h"
#include "DevGatewayHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "DevelopmentRunPanes.h"
#include "GeneralPanePreview.h"
#include "ShowcaseChat.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/App/SettingsPanesRegistration.h"
#include "Vantrel/ChannelsPane/Widgets/ChannelsSettings.h"
#include "Vantrel/ConfigPane/Widgets/ConfigSettings.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/Widgets/CommandPalette.h"
#include "Vantrel/MainWindow/Widgets/OnboardingPlaceholderWindow.h"
#include "Vantrel/MainWindow/Widgets/UserGuideView.h"
#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"
#include "Vantrel/MainWindow/Widgets/VantrelGridPattern.h"
#include "Vantrel/MainWindow/Widgets/VantrelHomeView.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainView.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelChatUI/VantrelChatViewModel.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelProtocol/RecordCoding.h"
#include "ViewShots.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace vantrel;
using namespace vantrel::chat;
using protocol::AnyCodable;

namespace {

const QString mainKey = QStringLiteral("agent:main:main");

// The development gateway's handlers without the network.
class InMemoryGatewayTransport : public viewshots::InMemoryChatTransport
{
public:
    QCoro::Task<QList<VantrelChatModelChoice>> listModels() override
    {
        co_return QList<VantrelChatModelChoice> {
            { QStringLiteral("dev-opus-1"), QStringLiteral("Dev Opus 1"), QStringLiteral("devprovider"), 200000 },
            { QStringLiteral("dev-swift-2"), QStringLiteral("Dev Swift 2"), QStringLiteral("devprovider"), 128000 },
        };
    }
    QCoro::Task<VantrelChatSendResponse> sendMessage(
        QString, QString, QString, QString, QList<VantrelChatAttachmentPayload>) override
    {
        co_return VantrelChatSendResponse { QStringLiteral("run-showcase"), QStringLiteral("started") };
    }
};

struct MainWindowShowcase
{
    MainWindowShowcase()
    {
        VantrelMainViewModel::Dependencies deps;
        deps.transport = std::make_shared<InMemoryGatewayTransport>();
        model = std::make_unique<VantrelMainViewModel>(std::move(deps));
        // As the app makes it: its minimum, first size and place come from the screen.
        window.reset(VantrelMainWindowController::makeWindow(*model));
        view = static_cast<VantrelMainView *>(window->centralWidget());
    }

    std::unique_ptr<VantrelMainViewModel> model;
    std::unique_ptr<VantrelMainWindow> window;
    VantrelMainView *view = nullptr;
};

} // namespace

VANTREL_VIEW_SHOT("main-window-conversation")
{
    MainWindowShowcase showcase;
    showcase.model->switchToSession(mainKey);
    showcase.window->show();
    viewshots::ShotContext::waitFor(
        [&] {
            const VantrelChatViewModel &chat = showcase.model->chatViewModel();
            return chat.hasBootstrapped() && !chat.isLoading() && !chat.messages().isEmpty() && chat.healthOK();
        },
        3000);
    viewshots::ShotContext::settle();
    shot.save(showcase.window.get(), QStringLiteral("main-window-conversation"));
}

namespace {

void waitForHome(MainWindowShowcase &showcase)
{
    viewshots::ShotContext::waitFor(
        [&] {
            const VantrelChatViewModel &chat = showcase.model->chatViewModel();
            return chat.healthOK() && !chat.modelChoices().isEmpty();
        },
        3000);
    // Some squares of the grid have faded in: the pattern is shown as it is 2.5 s after it came up.
    for (VantrelGridPattern *grid : showcase.window->findChildren<VantrelGridPattern *>()) {
        grid->setClock([] { return 2.5; });
        grid->advance();
    }
    viewshots::ShotContext::settle();
}

QByteArray samplePng()
{
    return viewshots::gradientPng({ 120, 80 }, QColor(59, 130, 246), QColor(16, 185, 129));
}

} // namespace

VANTREL_VIEW_SHOT("main-window-home")
{
    MainWindowShowcase showcase;
    showcase.window->show();
    waitForHome(showcase);
    shot.save(showcase.window.get(), QStringLiteral("main-window-home"));
}

// A message sent from the home view: the conversation with its composer, which must be in reach
// (the window fits the screen's free area at any scale).
VANTREL_VIEW_SHOT("main-window-home-sent")
{
    MainWindowShowcase showcase;
    showcase.window->show();
    waitForHome(showcase);
    if (VantrelHomeView *home = showcase.view->homeView()) {
        home->textArea()->setPlainText(QStringLiteral("What is on my calendar today?"));
        home->sendButton()->click();
    }
    viewshots::ShotContext::waitFor([&] { return !showcase.model->showingHome(); }, 3000);
    viewshots::ShotContext::settle();
    shot.save(showcase.window.get(), QStringLiteral("main-window-home-sent"));
}

VANTREL_VIEW_SHOT("main-window-home-attachments")
{
    MainWindowShowcase showcase;
    VantrelChatViewModel &chat = showcase.model->chatViewModel();
    chat.addImageAttachment(samplePng(), QStringLiteral("holiday-photo.png"), QStringLiteral("image/png"));
    chat.addImageAttachment(
        QByteArray("a,b\n1,2\n"), QStringLiteral("quarterly-revenue-by-region-final.csv"), QStringLiteral("text/csv"));
    chat.addImageAttachment(QByteArray("%PDF-1.4"), QStringLiteral("Report.pdf"), QStringLiteral("application/pdf"));
    showcase.window->show();
    waitForHome(showcase);
    showcase.view->homeView()->textArea()->setPlainText(
        QStringLiteral("Compare these two and tell me\nwhat stands out."));
    viewshots::ShotContext::settle();
    shot.save(showcase.window.get(), QStringLiteral("main-window-home-attachments"));
}

VANTREL_VIEW_SHOT("main-window-drop-overlay")
{
    MainWindowShowcase showcase;
    showcase.window->show();
    waitForHome(showcase);
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf")) });
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(showcase.view->homeView(), &enter);
    viewshots::ShotContext::settle();
    shot.save(showcase.window.get(), QStringLiteral("main-window-drop-overlay"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(showcase.view->homeView(), &leave);
}

VANTREL_VIEW_SHOT("main-window-palette")
{
    MainWindowShowcase showcase;
    showcase.model->switchToSession(mainKey);
    showcase.window->show();
    viewshots::ShotContext::waitFor([&] { return !showcase.model->chatViewModel().messages().isEmpty(); }, 3000);
    showcase.view->setCommandPaletteShown(true);
    viewshots::ShotContext::settle();
    shot.save(showcase.window.get(), QStringLiteral("main-window-palette"));
    showcase.view->commandPalette()->searchField()->setText(QStringLiteral("chat"));
    viewshots::ShotContext::settle();
    shot.save(showcase.window.get(), QStringLiteral("main-window-palette-filtered"));
}

VANTREL_VIEW_SHOT("main-window-user-guide")
{
    MainWindowShowcase showcase;
    showcase.window->show();
    viewshots::ShotContext::settle();
    showcase.view->showUserGuide();
    UserGuideView *guide = showcase.view->userGuide();
    viewshots::ShotContext::settle();
    shot.save(guide, QStringLiteral("main-window-user-guide-first"));
    for (int i = 0; i < 4; ++i)
        guide->nextButton()->click();
    viewshots::ShotContext::settle();
    shot.save(guide, QStringLiteral("main-window-user-guide-shortcuts"));
    guide->nextButton()->click();
    viewshots::ShotContext::settle();
    shot.save(guide, QStringLiteral("main-window-user-guide-last"));
    guide->reject();
}

VANTREL_VIEW_SHOT("main-window-tasks-tab")
{
    MainWindowShowcase showcase;
    showcase.model->setSelectedTab(VantrelTab::tasks);
    showcase.window->show();
    viewshots::ShotContext::settle();
    shot.save(showcase.window.get(), QStringLiteral("main-window-tasks-tab"));
}

VANTREL_VIEW_SHOT("onboarding-placeholder")
{
    OnboardingPlaceholderWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    shot.save(&window, QStringLiteral("onboarding-placeholder"));
}

// The Settings tab as the app shows it: General and About inside the dark main window (the
// panes' own shots show them alone, in the desktop's palette).
VANTREL_VIEW_SHOT("main-window-settings")
{
    AppState state(true);
    state.setDebugPaneEnabled(true);
    // The General pane's live dependencies read the app's state; the host follows the router.
    SharedInstance<AppState>::install(&state);
    SettingsTabRouter router;
    SharedInstance<SettingsTabRouter>::Scoped routerScope { router };
    InstancesStore instances(InstancesStore::Dependencies {});
    SharedInstance<InstancesStore>::install(&instances);
    registerSettingsPanes({ &state, nullptr, {} });
    // General as a preview: its live dependencies reach for the whole app.
    auto defaults = std::make_shared<UserDefaults>();
    AuthStore auth(defaults);
    SettingsPaneRegistry::setFactory(SettingsTab::general, [&state, &auth, defaults](QWidget *parent) -> QWidget * {
        return new GeneralSettings(test::generalPanePreview(state, auth, defaults), parent);
    });
    // The other panes reach for the running app (its connection, permission monitor); their own
    // shots show them.
    for (SettingsPage page : SettingsPaneRegistry::registeredPages())
        if (page.tab != SettingsTab::general && page.tab != SettingsTab::about)
            SettingsPaneRegistry::setFactory(page, {});
    {
        MainWindowShowcase showcase;
        showcase.model->setSelectedTab(VantrelTab::settings);
        showcase.window->show();
        viewshots::ShotContext::settle();
        if (auto *host = showcase.window->findChild<SettingsPanesView *>()) {
            const QStringList titles = host->sidebarTitles();
            const QList<SettingsPage> pages = host->listedPages();
            const QList<SettingsTab> withData { SettingsTab::general, SettingsTab::channels, SettingsTab::skills,
                SettingsTab::sessions, SettingsTab::config };
            for (int i = 0; i < pages.size(); ++i) {
                if (!pages[i].tab || !withData.contains(*pages[i].tab))
                    continue;
                host->select(pages[i]);
                viewshots::ShotContext::settle();
                const QString slug = titles.value(i).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
                shot.save(showcase.window.get(), QStringLiteral("main-window-settings-") + slug);
            }
        }
    }
    unregisterSettingsPanes();
    SharedInstance<InstancesStore>::uninstall(&instances);
    SharedInstance<AppState>::uninstall(&state);
}

// The conversation's export: a file dialog over the main window.
VANTREL_VIEW_SHOT("main-window-export-dialog")
{
    MainWindowShowcase showcase;
    showcase.model->switchToSession(mainKey);
    showcase.window->show();
    viewshots::ShotContext::waitFor([&] { return !showcase.model->chatViewModel().messages().isEmpty(); }, 3000);
    viewshots::ShotContext::settle();
    if (auto *conversation = showcase.window->findChild<VantrelConversationView *>()) {
        conversation->exportChatAsText();
        if (QFileDialog *dialog = conversation->exportDialog()) {
            dialog->resize(720, 460);
            shot.save(dialog, QStringLiteral("main-window-export-dialog"));
            dialog->reject();
        }
    }
}

namespace {

QCoro::Task<void> closeConnection(GatewayConnection *connection, bool *closed)
{
    co_await connection->shutdown();
    *closed = true;
}

} // namespace

// The Settings tab signed in, over the development gateway's data as a development run shows
// it: every pane (General with the local gateway's cards, Channels with WhatsApp linked, Skills,
// Sessions, Config, Instances with the gateway's beacons, Debug with its key and paths), and the
// channel and configuration section with the most in them. The window at the size the app gives it on the desktop it
// runs on.
VANTREL_VIEW_SHOT("main-window-settings-signed-in")
{
    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    auto defaults = std::make_shared<UserDefaults>();
    AuthStore auth(defaults);
    SharedInstance<AuthStore>::Scoped authScope { auth };
    runDetached(auth.signIn(QStringLiteral("eyJhbGciOiJub25lIn0.eyJleHAiOjQxMDI0NDQ4MDB9.sig"),
                    QStringLiteral("ada@example.com"), QStringLiteral("uid-1"), std::nullopt),
        QStringLiteral("sign in"));
    viewshots::ShotContext::waitFor([&auth] { return auth.isSignedIn(); }, 3000);
    AppState state(true);
    state.setConnectionMode(ConnectionMode::local);
    state.setDebugPaneEnabled(true);
    const QString token = QStringLiteral("viewshots");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    if (!gateway)
        return;
    devgateway::chatdemo::seedChatDemo(gateway->state());
    std::unique_ptr<GatewayConnection> connection = viewshots::devGatewayConnection(gateway->url(), token);
    {
        test::DevelopmentRunPanes panes(*gateway, *connection, state);
        panes.start();
        // The Debug pane shows the deep-link key.
        DeepLinkHandler links(nullptr, nullptr);
        SharedInstance<DeepLinkHandler>::Scoped linksScope(links);
        MainWindowShowcase showcase;
        showcase.model->setSelectedTab(VantrelTab::settings);
        showcase.window->show();
        viewshots::ShotContext::settle();
        if (auto *host = showcase.window->findChild<SettingsPanesView *>()) {
            const QStringList titles = host->sidebarTitles();
            const QList<SettingsPage> pages = host->listedPages();
            for (int i = 0; i < pages.size(); ++i) {
                host->select(pages[i]);
                // Its data loaded (the panes show a spinner meanwhile) and laid out.
                viewshots::ShotContext::waitFor(
                    [&] {
                        for (const QWidget *busy : showcase.window->findChildren<BusySpinner *>())
                            if (busy->isVisible())
                                return false;
                        return true;
                    },
                    10000);
                viewshots::ShotContext::settle();
                const QString slug = titles.value(i).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
                shot.save(showcase.window.get(), QStringLiteral("main-window-settings-signed-in-") + slug);
                if (auto *channels = host->findChild<ChannelsSettings *>(); channels && channels->isVisible()) {
                    for (const ChannelItem &item : channels->sidebarItems())
                        if (item.id == QLatin1String("discord"))
                            channels->selectChannel(item);
                    viewshots::ShotContext::settle();
                    shot.save(showcase.window.get(), QStringLiteral("main-window-settings-signed-in-channels-discord"));
                }
                if (auto *config = host->findChild<ConfigSettings *>(); config && config->isVisible()) {
                    config->selectSection(QStringLiteral("models"));
                    viewshots::ShotContext::settle();
                    shot.save(showcase.window.get(), QStringLiteral("main-window-settings-signed-in-config-models"));
                }
            }
        }
        // The loads the panes started end (the connection shut down fails them) while the
        // stores they load into are here.
        bool closed = false;
        runDetached(closeConnection(connection.get(), &closed), QStringLiteral("close the connection"));
        viewshots::ShotContext::waitFor([&closed] { return closed; }, 10000);
    }
}
