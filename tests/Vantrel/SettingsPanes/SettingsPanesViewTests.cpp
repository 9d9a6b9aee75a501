// The settings host: which panes it lists and in what order, the debug pane's switch, the
// router's pending pane and its requests; and the shared settings widgets.

#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "Vantrel/Support/Widgets/SettingsToggleRow.h"
#include "Vantrel/Support/Widgets/StatusPill.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;

namespace {

class SettingsHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const SettingsTab tab :
            { SettingsTab::about, SettingsTab::general, SettingsTab::debug, SettingsTab::config })
            add(SettingsPage::of(tab));
        add(SettingsPage::account());
    }
    void TearDown() override
    {
        for (const SettingsPage &page : SettingsPaneRegistry::registeredPages())
            SettingsPaneRegistry::setFactory(page, {});
    }
    void add(SettingsPage page)
    {
        SettingsPaneRegistry::setFactory(page, [this, page](QWidget *parent) -> QWidget * {
            ++made[page.position()];
            auto *label = new QLabel(SettingsPaneRegistry::title(page), parent);
            return label;
        });
    }
    static QString shownTitle(const SettingsPanesView &view)
    {
        auto *label = qobject_cast<QLabel *>(view.currentPane());
        return label ? label->text() : QString();
    }

    QHash<int, int> made;
    SettingsTabRouter router;
    SharedInstance<SettingsTabRouter>::Scoped routerScope { router };
};

} // namespace

TEST(SettingsTabs, ElevenInOrder)
{
    ASSERT_EQ(allSettingsTabs.size(), 11u);
    EXPECT_EQ(allSettingsTabs.front(), SettingsTab::general);
    EXPECT_EQ(allSettingsTabs.back(), SettingsTab::about);
    for (size_t i = 0; i < allSettingsTabs.size(); ++i)
        EXPECT_EQ(int(allSettingsTabs[i]), int(i));
}

TEST_F(SettingsHost, ListsRegisteredPanesAccountFirstDebugOnlyWhenEnabled)
{
    AppState state(true);
    state.setDebugPaneEnabled(false);
    SettingsPanesView view(&state);
    EXPECT_EQ(view.sidebarTitles(), (QStringList { u"Account"_s, u"General"_s, u"Config"_s, u"About"_s }));
    EXPECT_EQ(view.currentPage(), SettingsPage::account());
    EXPECT_EQ(shownTitle(view), u"Account"_s);
    state.setDebugPaneEnabled(true);
    EXPECT_EQ(view.sidebarTitles(), (QStringList { u"Account"_s, u"General"_s, u"Config"_s, u"Debug"_s, u"About"_s }));
    EXPECT_TRUE(view.select(SettingsPage::of(SettingsTab::debug)));
    // The debug pane switched off while shown: back to the first pane.
    state.setDebugPaneEnabled(false);
    EXPECT_EQ(view.currentPage(), SettingsPage::account());
    // Unlisted panes cannot be selected; panes are made once.
    EXPECT_FALSE(view.select(SettingsPage::of(SettingsTab::skills)));
    EXPECT_TRUE(view.select(SettingsPage::of(SettingsTab::about)));
    EXPECT_TRUE(view.select(SettingsPage::account()));
    EXPECT_TRUE(view.select(SettingsPage::of(SettingsTab::about)));
    EXPECT_EQ(made.value(SettingsPage::of(SettingsTab::about).position()), 1);
}

TEST_F(SettingsHost, FollowsThePendingPaneAndRequests)
{
    SettingsTabRouter &router = SettingsTabRouter::shared();
    router.setPending(SettingsTab::config);
    router.setPending(SettingsTab::about);
    // Asking twice leaves the second.
    EXPECT_EQ(router.pending(), SettingsTab::about);
    SettingsPanesView view(nullptr);
    view.show();
    EXPECT_EQ(shownTitle(view), u"About"_s);
    // The user's own choice survives hiding and showing again.
    view.select(SettingsPage::of(SettingsTab::general));
    view.hide();
    view.show();
    EXPECT_EQ(shownTitle(view), u"General"_s);

    // A request: pending first, the settings brought up, then the signal one turn later.
    bool broughtUp = false;
    router.request(SettingsTab::config, [&] {
        broughtUp = true;
        EXPECT_EQ(SettingsTabRouter::shared().pending(), SettingsTab::config);
    });
    EXPECT_TRUE(broughtUp);
    EXPECT_EQ(shownTitle(view), u"General"_s);
    ASSERT_TRUE(test::waitUntil([&] { return shownTitle(view) == u"Config"_s; }));
    // A request for a pane that is not listed changes nothing.
    router.request(SettingsTab::voiceWake, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTitle(view), u"Config"_s);
    // The opener keeps the last action handed over.
    SettingsWindowOpener opener;
    const SharedInstance<SettingsWindowOpener>::Scoped openerScope { opener };
    SettingsWindowOpener::shared().registerAction([] {});
    EXPECT_TRUE(SettingsWindowOpener::shared().hasAction());
    SettingsWindowOpener::shared().registerAction({});
    EXPECT_FALSE(SettingsWindowOpener::shared().hasAction());
}

TEST_F(SettingsHost, EachRowsActionForAReaderShowsItsPaneAndOnlyThatRowReadsSelected)
{
    AppAccessibility::install();
    SettingsPanesView view(nullptr);
    view.resize(800, 500);
    view.show();
    // The sidebar's rows, by the name a reader hears.
    QHash<QString, QAccessibleInterface *> rows;
    for (QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        rows.insert(iface->text(QAccessible::Name), iface);
    }
    const QStringList titles = view.sidebarTitles();
    ASSERT_EQ(titles.size(), 4);
    // Each row acted on while another pane shows, the first one last.
    for (const QString &title : titles.mid(1) + titles.mid(0, 1)) {
        SCOPED_TRACE(title.toStdString());
        QAccessibleInterface *row = rows.value(title);
        ASSERT_TRUE(row && row->actionInterface());
        EXPECT_EQ(row->role(), QAccessible::PageTab);
        ASSERT_NE(shownTitle(view), title);
        const QStringList actions = row->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions.first(), QAccessibleActionInterface::pressAction());
        row->actionInterface()->doAction(actions.first());
        EXPECT_TRUE(test::waitUntil([&] { return shownTitle(view) == title; }));
        for (const QString &other : titles)
            EXPECT_EQ(bool(rows.value(other)->state().selected), other == title) << other.toStdString();
    }
}

TEST(SettingsWidgets, ToggleRowHidesAnEmptySubtitle)
{
    SettingsToggleRow plain(u"Launch at login"_s, QString());
    plain.show();
    EXPECT_FALSE(plain.subtitleLabel()->isVisible());
    SettingsToggleRow explained(u"Launch at login"_s, u"<b>Starts</b> with your session."_s);
    explained.show();
    EXPECT_TRUE(explained.subtitleLabel()->isVisible());
    EXPECT_EQ(explained.subtitleLabel()->textFormat(), Qt::PlainText);
    QList<bool> reported;
    QObject::connect(&explained, &SettingsToggleRow::toggled, [&](bool on) { reported.append(on); });
    explained.setChecked(true);
    EXPECT_TRUE(reported.isEmpty());
    explained.checkBox()->click();
    EXPECT_EQ(reported, QList<bool> { false });
}

TEST(SettingsWidgets, RefreshButtonCannotRunTwiceWhileLoading)
{
    SettingsRefreshButton refresh;
    refresh.show();
    int runs = 0;
    QObject::connect(&refresh, &SettingsRefreshButton::triggered, [&] {
        ++runs;
        refresh.setLoading(true);
    });
    refresh.button()->click();
    EXPECT_FALSE(refresh.button()->isVisible());
    refresh.button()->click(); // hidden: a click does nothing
    EXPECT_EQ(runs, 1);
    refresh.setLoading(false);
    EXPECT_TRUE(refresh.button()->isVisible());
    EXPECT_EQ(refresh.button()->toolTip(), u"Refresh"_s);
}
