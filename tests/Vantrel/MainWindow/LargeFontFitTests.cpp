// The main window on a laptop's 1366 x 768 screen (under a panel and a title bar) as users set
// it up: with a 16 point desktop font, and scaled to 125 % and 150 % (Xft.dpi 120 and 144),
// signed in, with the development gateway's data as a development run shows it (sessions,
// channels, skills, configuration, the local gateway's cards). Home, a conversation and each
// Settings pane (each channel, each configuration section), and the chat panel with that
// conversation, lay out within the window the app gives itself there: no text is cut by the height or the width it
// gets, no column needs more width than it shows (it would be cut at its side, never scrolled), and no content holds
// the window wider than the screen. The desktop check shoots the same desktops from outside; this holds them in-process
// on every build.
#include "Vantrel/ChannelsPane/Widgets/ChannelsSettings.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/ChatPanel/WebChatHostWindowController.h"
#include "Vantrel/ChatPanel/Widgets/WebChatPanel.h"
#include "Vantrel/ConfigPane/Widgets/ConfigSettings.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "../Support/DevelopmentRunPanes.h"
#include "../Support/SidewaysFit.h"
#include "MainWindowHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>

using namespace vantrel;
using vantrel::test::MainWindowHarness;
using vantrel::test::waitUntil;

namespace {

// Whether the window's panes have their data: nothing shows a spinner (a pane loading, a
// refresh under way) and no check is still running.
bool loaded(QWidget *window)
{
    for (const BusySpinner *spinner : window->findChildren<BusySpinner *>())
        if (spinner->isVisible())
            return false;
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == QStringLiteral("Checking\u2026"))
            return false;
    return true;
}

// What is cut once the window's pane has its data and its layouts have settled (a scroll area
// lays out its column after a round of events, a pane after its first data); and a window that
// its content holds wider or higher than the screen's room it was given.
QStringList settledCuts(QWidget *window, const QSize &room)
{
    EXPECT_TRUE(waitUntil([window] { return loaded(window); }, 20000)) << "the pane never loaded";
    // What the pane posted for itself (layouts, its form) is done before anything is measured.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QStringList cuts;
    const auto measure = [&] {
        cuts = test::sidewaysCuts(window);
        if (window->width() > room.width() || window->height() > room.height())
            cuts << QStringLiteral("the window is %1x%2 (its content's minimum %3x%4), the screen has room for %5x%6")
                        .arg(window->width())
                        .arg(window->height())
                        .arg(window->minimumSizeHint().width())
                        .arg(window->minimumSizeHint().height())
                        .arg(room.width())
                        .arg(room.height());
        return cuts.isEmpty();
    };
    waitUntil(measure, 3000);
    return cuts;
}

} // namespace

// Run under a virtual X server of the laptop's size, once for each desktop (tests/Vantrel's
// VantrelTests.Laptop* entries): the scale and the font are the platform's, as a desktop sets
// them, so the style's sizes follow them too.
TEST(MainWindowOnALaptop, EveryPageFits)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs under a virtual X server (the VantrelTests.Laptop* entries)";
    AppControlsStyle::install();
    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    MainWindowHarness h;
    h.signIn();
    // Every pane the app lists (Debug too) over the development gateway's data, with the
    // health, channels and local gateway a development run has.
    test::DevelopmentRunPanes panes(*h.gateway, *h.connection, h.state);
    ASSERT_TRUE(panes.start());
    h.state.setDebugPaneEnabled(true);
    // The Debug pane shows the deep-link key.
    DeepLinkHandler links(nullptr, nullptr);
    SharedInstance<DeepLinkHandler>::Scoped linksScope(links);

    // The window at the size the app gives it on this screen.
    h.controller->show(std::nullopt, true);
    QWidget *window = h.controller->mainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([window] { return window->isVisible(); }));
    const QSize room = window->screen()->availableGeometry().size();
    SCOPED_TRACE(testing::Message() << "a " << room.width() << "x" << room.height() << " screen at "
                                    << int(window->devicePixelRatioF() * 100) << " %, a "
                                    << QFontInfo(QApplication::font()).pixelSize() << " px font, the window "
                                    << window->width() << "x" << window->height());
    {
        SCOPED_TRACE("Home");
        const QStringList cuts = settledCuts(window, room);
        EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
    }
    {
        SCOPED_TRACE("a conversation");
        h.controller->show(QStringLiteral("agent:main:main"), false);
        ASSERT_TRUE(waitUntil([&h] { return h.historyLoaded(); }, 20000));
        const QStringList cuts = settledCuts(window, room);
        EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
    }
    h.model().setSelectedTab(VantrelTab::settings);
    SettingsPanesView *host = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        host = window->findChild<SettingsPanesView *>();
        return host && host->isVisible();
    }));
    const QStringList titles = host->sidebarTitles();
    const QList<SettingsPage> pages = host->listedPages();
    EXPECT_GE(pages.size(), 5);
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "Settings › " << titles.value(i).toStdString());
        host->select(pages.at(i));
        const QStringList cuts = settledCuts(window, room);
        EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
        // Each channel and each configuration section, as the user goes through them.
        if (auto *channels = host->findChild<ChannelsSettings *>(); channels && channels->isVisible()) {
            for (const ChannelItem &item : channels->sidebarItems()) {
                SCOPED_TRACE(item.id.toStdString());
                channels->selectChannel(item);
                const QStringList more = settledCuts(window, room);
                EXPECT_TRUE(more.isEmpty()) << more.join(QLatin1Char('\n')).toStdString();
            }
        }
        if (auto *config = host->findChild<ConfigSettings *>(); config && config->isVisible()) {
            for (const ConfigSection &section : config->sections()) {
                SCOPED_TRACE(section.key.toStdString());
                config->selectSection(section.key);
                const QStringList more = settledCuts(window, room);
                EXPECT_TRUE(more.isEmpty()) << more.join(QLatin1Char('\n')).toStdString();
            }
        }
    }
    {
        // The chat panel under the tray icon with the development gateway's conversation, and a
        // reply as users get them: a path and an address longer than the panel is wide, links.
        SCOPED_TRACE("the chat panel");
        auto &history = h.gateway->state().chatHistories[QStringLiteral("agent:main:main")];
        chat::VantrelChatMessage reply;
        reply.role = QStringLiteral("assistant");
        reply.timestamp = double(QDateTime::currentMSecsSinceEpoch());
        reply.content = { chat::VantrelChatMessageContent::textPart(
            QStringLiteral("Saved the route as /home/ada/Documents/hikes/2026-08-14-saentis-wasserauen-route.gpx; "
                           "the map is at https://maps.example.com/routes/saentis-wasserauen-2026-08-14-full "
                           "and [the photos](https://example.com/photos) are in the album.")) };
        history.push_back(reply.toJson());
        WebChatHostWindowController::Dependencies deps;
        deps.defaults = std::make_shared<UserDefaults>();
        deps.makeWindow = WebChatPanel::factory([] {
            WebChatPanel::Options options;
            options.animate = false;
            options.environment.playSendSound = [] {};
            return options;
        });
        WebChatHostWindowController chatPanel(
            QStringLiteral("main"), std::make_shared<MacGatewayChatTransport>(*h.connection), std::move(deps));
        auto *panel = dynamic_cast<WebChatPanel *>(chatPanel.window());
        ASSERT_TRUE(panel);
        chatPanel.presentAnchored();
        ASSERT_TRUE(waitUntil(
            [&] {
                return chatPanel.viewModel()->hasBootstrapped() && panel->isVisible()
                    && panel->chatView()->bubbles().size() >= 3;
            },
            20000));
        panel->chatView()->syncNow();
        const QStringList cuts = settledCuts(panel, room);
        EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
        chatPanel.close();
    }
    // The loads the panes started end (the channel shut down fails them) while the stores
    // they load into are here; then the window and its panes go, before those stores.
    test::runVoidTask(h.connection->shutdown());
    QCoreApplication::sendPostedEvents();
    h.controller.reset();
    qDeleteAll(QApplication::topLevelWidgets());
    QCoreApplication::sendPostedEvents();
}
