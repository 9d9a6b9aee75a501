// The main window on a laptop set up for reading: a 1366 x 768 screen (under a panel and a title
// bar) with a 16 point desktop font. Home, a conversation and each Settings pane lay out within
// the window: no text is cut by the height or the width it gets, and no column needs more width
// than it shows (it would be cut at its side, never scrolled). The desktop check shoots the same
// desktop from outside; this holds it in-process on every build.
#include "Vantrel/App/SettingsPanesRegistration.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "../Support/SettingsPanesRig.h"
#include "../Support/SidewaysFit.h"
#include "MainWindowHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace vantrel;
using vantrel::test::MainWindowHarness;
using vantrel::test::waitUntil;

namespace {

// What is cut once the window's layouts have settled (a scroll area lays out its column after a
// round of events, a pane after its first data).
QStringList settledCuts(QWidget *window)
{
    QStringList cuts;
    waitUntil([&] { return (cuts = test::sidewaysCuts(window)).isEmpty(); }, 3000);
    return cuts;
}

} // namespace

TEST(MainWindowLargeFont, EveryPageFitsALaptopAtSixteenPoints)
{
    AppControlsStyle::install();
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(16);
    QApplication::setFont(large);
    {
        KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
        MainWindowHarness h;
        h.signIn();
        test::SettingsPanesRig panes(h.state);
        // The panes that read the configuration read it from the development gateway.
        ConfigStore config(std::shared_ptr<ConfigGatewayRequester>(h.connection.get(), [](ConfigGatewayRequester *) {}),
            [] { return false; });
        SharedInstance<ConfigStore>::Scoped configScope(config);
        // Every pane the app lists: Channels and Config over the gateway's channels, and Debug.
        ChannelsStore channels(ChannelsStore::Dependencies { h.connection.get(), &config, &h.state }, false);
        registerSettingsPanes({ &h.state, &channels, {} });
        h.state.setDebugPaneEnabled(true);
        // The Debug pane shows the deep-link key.
        DeepLinkHandler links(nullptr, nullptr);
        SharedInstance<DeepLinkHandler>::Scoped linksScope(links);
        h.controller->show(std::nullopt, true);
        QWidget *window = h.controller->mainWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitUntil([window] { return window->isVisible(); }));
        window->resize(1366, 768 - 32 - 32);
        {
            SCOPED_TRACE("Home");
            const QStringList cuts = settledCuts(window);
            EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
        }
        {
            SCOPED_TRACE("a conversation");
            h.controller->show(QStringLiteral("agent:main:main"), false);
            ASSERT_TRUE(waitUntil([&h] { return h.historyLoaded(); }, 20000));
            const QStringList cuts = settledCuts(window);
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
            const QStringList cuts = settledCuts(window);
            EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
        }
        // The loads the panes started end (the channel shut down fails them) while the stores
        // they load into are here; then the window and its panes go, before those stores.
        test::runVoidTask(h.connection->shutdown());
        QCoreApplication::sendPostedEvents();
        h.controller.reset();
        qDeleteAll(QApplication::topLevelWidgets());
        QCoreApplication::sendPostedEvents();
    }
    QApplication::setFont(before);
}
