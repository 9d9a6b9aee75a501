#include "Vantrel/StatusItem/Widgets/HighlightedMenuItemHostView.h"
#include "Vantrel/StatusItem/Widgets/HoverPanel.h"
#include "Vantrel/StatusItem/Widgets/MenuRowViews.h"
#include "Vantrel/StatusItem/Widgets/StatusItemController.h"

#include "MenuFakes.h"
#include "StatusMenuRig.h"
#include "TestSupport.h"

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {
// Two sessions: the main one and one whose name holds markup.
struct ControllerRig : StatusMenuRig
{
    explicit ControllerRig(bool widgetRows)
        : StatusMenuRig(widgetRows, [](InjectorRig &services) {
            SessionRow other = services.row(QStringLiteral("agent:main:work"), 600);
            other.displayName = QStringLiteral("Work <b>bold</b>");
            return QList<SessionRow> { other };
        })
    {
    }
};
} // namespace

TEST(StatusItemControllerTests, OpeningBuildsTaggedRowsAndReopeningReplacesThem)
{
    ControllerRig rig(true);
    rig.controller->menuAboutToShow();
    auto *menu = rig.controller->menu();
    const auto actions = menu->actions();
    ASSERT_GT(actions.size(), 8);
    EXPECT_EQ(actions.first()->property(StatusMenu::tagProperty).toInt(), 0);
    EXPECT_TRUE(qobject_cast<QWidgetAction *>(actions.first())); // the status header
    const auto sessions = rig.tagged(MenuSessionsInjector::tag);
    const auto nodes = rig.tagged(MenuSessionsInjector::nodesTag);
    EXPECT_EQ(sessions.size(), 5); // header, two rows, and the cost item after its separator
    EXPECT_EQ(nodes.size(), 3); // separator, gateway, "No devices yet"
    EXPECT_EQ(actions.last()->text(), QStringLiteral("Quit"));
    // Session rows carry their submenus.
    EXPECT_TRUE(sessions[1]->menu());
    rig.controller->menuAboutToHide();

    rig.controller->menuAboutToShow();
    EXPECT_EQ(rig.tagged(MenuSessionsInjector::tag).size(), 5);
    EXPECT_EQ(rig.tagged(MenuSessionsInjector::nodesTag).size(), 3);
    EXPECT_EQ(rig.controller->menu()->actions().size(), actions.size());
    rig.controller->menuAboutToHide();
}

TEST(StatusItemControllerTests, PlainTextFallbackWhereWidgetsCannotTravel)
{
    ControllerRig rig(false);
    rig.controller->menuAboutToShow();
    for (auto *a : rig.controller->menu()->actions())
        EXPECT_FALSE(qobject_cast<QWidgetAction *>(a)) << a->text().toStdString();
    const auto sessions = rig.tagged(MenuSessionsInjector::tag);
    ASSERT_EQ(sessions.size(), 5);
    EXPECT_EQ(sessions[0]->text(), QString::fromUtf8("Context \u00b7 2 sessions \u00b7 24h"));
    // The name (as it came, plain) and the figures.
    EXPECT_TRUE(sessions[2]->text().startsWith(QStringLiteral("Work <b>bold</b>  ")))
        << sessions[2]->text().toStdString();
    EXPECT_TRUE(sessions[2]->text().contains(QStringLiteral("k \u00b7 "))
        || sessions[2]->text().contains(QStringLiteral(" \u00b7 ")));
    rig.controller->menuAboutToHide();
}

TEST(StatusItemControllerTests, OutsideTextStaysPlain)
{
    ControllerRig rig(true);
    rig.controller->menuAboutToShow();
    const auto sessions = rig.tagged(MenuSessionsInjector::tag);
    auto *widget = qobject_cast<QWidgetAction *>(sessions[2])->defaultWidget();
    bool sawName = false;
    for (auto *label : widget->findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue; // glyphs
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        sawName = sawName || label->text().contains(QStringLiteral("<b>"));
    }
    EXPECT_TRUE(sawName);
    rig.controller->menuAboutToHide();
}

TEST(StatusItemControllerTests, HeaderTogglesPauseAndCommandsRun)
{
    ControllerRig rig(true);
    rig.controller->menuAboutToShow();
    auto *menu = rig.controller->menu();
    menu->actions().first()->trigger();
    EXPECT_TRUE(rig.inputs.paused);
    for (auto *a : menu->actions()) {
        if (a->text() == QStringLiteral("Quick Chat"))
            a->trigger();
    }
    EXPECT_EQ(rig.actions.calls.count(QStringLiteral("quick")), 1);
    rig.controller->menuAboutToHide();
}

TEST(StatusItemControllerTests, MenuSuppressesHoverPanel)
{
    ControllerRig rig(true);
    rig.controller->menuAboutToShow();
    EXPECT_TRUE(rig.controller->hud().model().isSuppressed);
    rig.controller->menuAboutToHide();
    EXPECT_FALSE(rig.controller->hud().model().isSuppressed);
    rig.controller->setChatPanelVisible(true);
    EXPECT_TRUE(rig.controller->hud().model().isSuppressed);
}

TEST(StatusItemControllerTests, HostHighlightsOnHoverOnlyForHighlightRows)
{
    MenuRow row;
    row.kind = MenuRow::Kind::message;
    row.title = QStringLiteral("No devices yet");
    row.symbol = QStringLiteral("circle.dashed");
    auto *view = MenuRowViews::make(row);
    HighlightedMenuItemHostView host(view, 0);
    EXPECT_EQ(host.width(), 1);
    host.setHovered(true);
    EXPECT_TRUE(view->menuItemHighlighted());
    host.setHovered(false);
    EXPECT_FALSE(view->menuItemHighlighted());
}

TEST(StatusItemControllerTests, HoverPanelShowsActivity)
{
    FakeActivity activity;
    HoverPanel panel(&activity);
    EXPECT_EQ(panel.titleText(), QStringLiteral("Idle"));
    EXPECT_EQ(panel.detailText(), QStringLiteral("No recent activity"));
    activity.state = IconState::workingMain(ActivityKind::tool(ToolKind::bash));
    activity.activity = WorkActivity { SessionRole::main, QStringLiteral("<i>ls</i>") };
    panel.refreshContent();
    EXPECT_EQ(panel.titleText(), QStringLiteral("Working"));
    EXPECT_EQ(panel.detailText(), QStringLiteral("<i>ls</i>"));
    EXPECT_EQ(panel.symbolName(), QStringLiteral("chevron.left.slash.chevron.right"));
}

TEST(StatusItemControllerTests, TrayWithoutMenuPartsStillClicksAndAnimates)
{
    int toggles = 0;
    StatusItemController::Parts parts;
    parts.toggleChat = [&](HoverHUDController::AnchorProvider anchor) {
        ++toggles;
        EXPECT_FALSE(anchor()); // offscreen: the tray host reports no place
    };
    parts.clock = [] { return qint64(1'000'000); };
    parts.random = [] { return 0.5; };
    StatusItemController controller(parts);
    EXPECT_FALSE(controller.content());
    EXPECT_FALSE(controller.injector());
    ASSERT_TRUE(controller.activitySource());
    EXPECT_TRUE(controller.activitySource()->iconState().isIdle());
    EXPECT_TRUE(controller.menu()->actions().isEmpty());

    // Without an owner of the clicks, a left click toggles the chat itself.
    controller.activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(toggles, 1);
    int owned = 0;
    controller.onLeftClick = [&] { ++owned; };
    controller.activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(owned, 1);

    // The icon follows the label: greyed while asleep, a new image per change.
    int updates = 0;
    QObject::connect(&controller, &StatusItemController::iconUpdated, [&] { ++updates; });
    CritterLabelInputs asleep;
    asleep.isSleeping = true;
    asleep.animationsEnabled = false;
    controller.setLabelInputs(asleep);
    CritterLabelInputs awake;
    awake.hasUnreadMessage = true;
    controller.setLabelInputs(awake);
    EXPECT_GE(updates, 1);
    EXPECT_FALSE(controller.trayIcon()->icon().isNull());

    // Menu open and close reach the owner once each.
    QList<bool> presented;
    QObject::connect(&controller, &StatusItemController::menuPresentedChanged, [&](bool p) { presented << p; });
    controller.menuAboutToShow();
    controller.closeMenu();
    controller.closeMenu();
    EXPECT_EQ(presented, (QList<bool> { true, false }));
}

TEST(StatusItemControllerTests, WithoutAnIconWindowNoHoverIsReportedAndNothingLooksForOne)
{
    // Where the tray host draws the icon itself (a StatusNotifierItem host, Wayland, offscreen
    // here) the icon has no window of this process: the hover is not known, and nothing ticks
    // to guess it from the pointer.
    StatusItemController tray(StatusItemController::Parts {});
    tray.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.embeddedIcon(), nullptr);
    EXPECT_FALSE(tray.reportsHover());
    EXPECT_FALSE(tray.isHovering());
    int running = 0;
    for (const QTimer *timer : tray.findChildren<QTimer *>())
        running += timer->isActive() ? 1 : 0;
    for (const QObject *object : tray.findChildren<QObject *>())
        running += int(QAbstractEventDispatcher::instance()->registeredTimers(const_cast<QObject *>(object)).size());
    running += int(QAbstractEventDispatcher::instance()->registeredTimers(&tray).size());
    EXPECT_EQ(running, 0);
}
