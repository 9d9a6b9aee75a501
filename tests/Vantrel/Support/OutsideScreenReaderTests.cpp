// A screen reader in a process of its own (tests/helpers/atspi_reader.cpp) reads the settings
// window over the desktop's accessibility bus while every pane is built and shown, 20 times over,
// as Orca or a reader's client does: each node's children by index up to the count it last read,
// names, roles, states, actions and texts, in a tight loop. The window's children change while
// it asks (scroll bars come and go as a pane is laid out), and an answer for a child that went
// away must not crash the app. Then the reader performs what each sidebar row offers, and the
// row's pane must show as a click shows it, with that row alone read as selected.
//
// The ctest entry (VantrelTests.OutsideScreenReader) runs this, and the same reader over the main
// window's sidebar (MainWindowWidgetTests), under a virtual X server with a session bus of its
// own, on which the accessibility bus (at-spi-bus-launcher with its registry) starts on demand,
// and Qt's bridge forced on; elsewhere they skip.

#include "OutsideReader.h"
#include "SettingsPanesRig.h"
#include "TestSupport.h"

#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vantrel;

TEST(OutsideScreenReader, ReadsEverySettingsPaneAsItIsBuiltAndItsRowsSwitchPanes)
{
    if (!test::onDesktopWithAccessibilityBus()) {
        ASSERT_FALSE(test::readerRequired()) << "no accessibility bus (at-spi2-core: scripts/install-deps.sh)";
        GTEST_SKIP() << "no accessibility bus here (run by VantrelTests.OutsideScreenReader under X)";
    }
    // As the app does once it starts.
    AppAccessibility::install();
    test::IsolatedEnvironment isolated;
    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    AppState state(true);
    state.setDebugPaneEnabled(true);
    test::SettingsPanesRig rig(state);
    // The Debug pane shows the deep-link key.
    DeepLinkHandler links(nullptr, nullptr);
    SharedInstance<DeepLinkHandler>::Scoped linksScope(links);

    test::OutsideReader reader;
    ASSERT_TRUE(reader.waitUntilReading()) << "the reader never found this process on the accessibility bus";

    // Every pane built and shown while the reader walks: a new window each round, so each pane
    // is built again; the reader finishes a whole pass over each pane before the next is shown.
    constexpr int rounds = 20;
    qsizetype panes = 0;
    for (int round = 0; round < rounds; ++round) {
        SettingsPanesView view(&state);
        view.resize(980, 700);
        view.show();
        panes = view.listedPages().size();
        for (const SettingsPage &page : view.listedPages()) {
            view.select(page);
            ASSERT_TRUE(reader.waitForWalks(2))
                << "round " << round << ", " << SettingsPaneRegistry::title(page).toStdString()
                << ": the reader stopped";
        }
    }

    // Each sidebar row's action, as a reader performs it: its pane shows, the row alone reads
    // as selected. Each row is acted on while another pane shows.
    SettingsPanesView view(&state);
    view.resize(980, 700);
    view.show();
    ASSERT_TRUE(reader.waitForWalks(1));
    QList<SettingsPage> order = view.listedPages();
    ASSERT_GT(order.size(), 5);
    order.append(order.takeFirst());
    for (const SettingsPage &page : order) {
        const QString title = SettingsPaneRegistry::title(page);
        SCOPED_TRACE(title.toStdString());
        ASSERT_NE(view.currentPage(), page);
        const QString answer = reader.ask(QStringLiteral("act ") + title);
        EXPECT_TRUE(answer.startsWith(QStringLiteral("acted ") + title)) << answer.toStdString();
        EXPECT_TRUE(answer.endsWith(QStringLiteral(": selected 1, others 0, role page tab"))) << answer.toStdString();
        EXPECT_EQ(view.currentPage(), page);
        ASSERT_TRUE(view.currentPane());
        EXPECT_TRUE(view.currentPane()->isVisible());
    }

    QString summary;
    EXPECT_TRUE(reader.quit(summary)) << summary.toStdString();
    const QRegularExpressionMatch read
        = QRegularExpression(QStringLiteral("^read (\\d+) walks, (\\d+) nodes")).match(summary);
    ASSERT_TRUE(read.hasMatch()) << summary.toStdString();
    EXPECT_GE(read.captured(1).toInt(), rounds * panes * 2);
}
