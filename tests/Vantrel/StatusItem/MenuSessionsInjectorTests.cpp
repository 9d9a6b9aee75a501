#include "MenuFakes.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using Kind = ControlChannelState::Kind;

namespace {
SessionStoreSnapshot snapshotOf(QList<SessionRow> rows, QString model = {})
{
    SessionStoreSnapshot s;
    s.storePath = QStringLiteral("/tmp/store/sessions.json");
    s.defaults.model = std::move(model);
    s.rows = std::move(rows);
    return s;
}

void settle(InjectorRig &rig)
{
    waitUntil([&] { return !rig.injector.isRefreshing(); }, 2000);
}

QStringList submenuTitles(const MenuModel &menu)
{
    QStringList out;
    for (const auto &r : menu.rows)
        out << (r.isSeparator() ? QStringLiteral("---") : r.title);
    return out;
}
} // namespace

TEST(MenuSessionsInjectorTests, InstallLoadsSessionsOnceAndStartsNodes)
{
    InjectorRig rig;
    rig.injector.install(nullptr);
    EXPECT_EQ(rig.sessions.calls, 0);
    EXPECT_EQ(rig.nodes.starts, 0);
    rig.sessions.next = snapshotOf({ rig.row(QStringLiteral("main"), 10) });
    rig.injector.install(&rig.menu);
    rig.injector.install(&rig.menu);
    EXPECT_EQ(rig.sessions.calls, 1);
    EXPECT_EQ(rig.sessions.lastLimit, 32);
    EXPECT_EQ(rig.nodes.starts, 2);
    EXPECT_EQ(rig.usage.usageCalls, 0);
    ASSERT_TRUE(rig.injector.cachedSnapshot().has_value());
}

TEST(MenuSessionsInjectorTests, OpeningInsertsSectionsBelowFirstSeparatorInOrder)
{
    InjectorRig rig;
    rig.sessions.next = snapshotOf({ rig.row(QStringLiteral("other"), 100), rig.row(QStringLiteral("main"), 5000) },
        QStringLiteral("acme/model-1"));
    GatewayUsageSummary usage;
    usage.providers
        = { { QStringLiteral("acme"), QStringLiteral("Acme"), { { QStringLiteral("5h"), 40, {} } }, {}, {} } };
    rig.usage.usage = usage;
    GatewayCostUsageSummary cost;
    cost.days = 30;
    cost.daily = { { QStringLiteral("2026-12-13"), {} } };
    rig.usage.cost = cost;
    rig.injector.install(&rig.menu);
    rig.injector.menuWillOpen();
    settle(rig);

    const QStringList titles = rig.menu.titles();
    const QStringList expected {
        QStringLiteral("Vantrel Active"),
        QString::fromUtf8("Context \u00b7 2 sessions \u00b7 24h"),
        // Where the desktop draws the menu, the session titles carry the figures too.
        QString::fromUtf8("main  0/0 \u00b7 1h ago"),
        QString::fromUtf8("other  0/0 \u00b7 2m ago"),
        QStringLiteral("---"),
        QString::fromUtf8("Gateway \u00b7 connected \u00b7 host 127.0.0.1:18789 \u00b7 Local"),
        QStringLiteral("No devices yet"),
        QStringLiteral("---"),
        QString::fromUtf8("Usage \u00b7 1 provider"),
        titles.value(9),
        QStringLiteral("---"),
        QStringLiteral("Usage cost (30 days)"),
        QStringLiteral("---"),
        QStringLiteral("Open Vantrel"),
    };
    EXPECT_EQ(titles, expected);
    EXPECT_TRUE(titles.value(9).startsWith(QStringLiteral("Acme")));
    // Fixed items are never tagged; injected ones always are.
    EXPECT_EQ(rig.menu.rows.first().tag, 0);
    EXPECT_EQ(rig.menu.rows.last().tag, 0);
    EXPECT_EQ(rig.menu.rows[5].tag, MenuSessionsInjector::nodesTag);
    EXPECT_EQ(rig.menu.rows[2].tag, MenuSessionsInjector::tag);

    // A second opening rebuilds the same menu, not a doubled one.
    rig.injector.menuDidClose();
    rig.injector.menuWillOpen();
    settle(rig);
    EXPECT_EQ(rig.menu.titles(), titles);
}

TEST(MenuSessionsInjectorTests, RefreshSpacingPerCache)
{
    struct Step
    {
        int seconds;
        int sessions, usage, cost;
    };
    const Step steps[] = { { 11, 0, 0, 0 }, { 12, 1, 0, 0 }, { 30, 1, 1, 0 }, { 45, 1, 1, 1 } };
    for (const auto &step : steps) {
        InjectorRig rig;
        rig.sessions.next = snapshotOf({});
        rig.usage.usage = GatewayUsageSummary {};
        rig.usage.cost = GatewayCostUsageSummary {};
        rig.injector.install(&rig.menu);
        rig.injector.menuWillOpen();
        settle(rig);
        rig.injector.menuDidClose();
        const int s0 = rig.sessions.calls, u0 = rig.usage.usageCalls, c0 = rig.usage.costCalls;
        rig.env.clock = rig.env.clock.addSecs(step.seconds);
        rig.injector.menuWillOpen();
        settle(rig);
        EXPECT_EQ(rig.sessions.calls - s0, step.sessions) << step.seconds;
        EXPECT_EQ(rig.usage.usageCalls - u0, step.usage) << step.seconds;
        EXPECT_EQ(rig.usage.costCalls - c0, step.cost) << step.seconds;
        rig.injector.menuDidClose();
    }
}

TEST(MenuSessionsInjectorTests, ErrorForcesAllRefreshesAndNamesTheFailure)
{
    InjectorRig rig;
    rig.sessions.error = SessionLoadError(SessionLoadError::Kind::decodeFailed, QStringLiteral("bad"));
    rig.injector.install(&rig.menu);
    EXPECT_EQ(rig.injector.cachedErrorText(), QStringLiteral("Sessions unavailable"));
    rig.injector.menuWillOpen();
    settle(rig);
    EXPECT_EQ(rig.sessions.calls, 2); // forced despite the spacing
    EXPECT_EQ(rig.injector.sessionsHeaderStatusText(), QStringLiteral("Sessions unavailable"));
    rig.sessions.error = SessionLoadError(SessionLoadError::Kind::gatewayUnavailable, QStringLiteral("down"));
    rig.injector.menuDidClose();
    rig.injector.menuWillOpen();
    settle(rig);
    EXPECT_EQ(rig.injector.cachedErrorText(), QStringLiteral("No connection to gateway"));
    EXPECT_FALSE(rig.injector.cachedSnapshot().has_value());
}

TEST(MenuSessionsInjectorTests, DisconnectedKeepsSnapshotAndMakesNoRequest)
{
    InjectorRig rig;
    rig.sessions.next = snapshotOf({ rig.row(QStringLiteral("main"), 1) });
    rig.injector.install(&rig.menu);
    rig.env.state = { Kind::disconnected, {} };
    rig.env.clock = rig.env.clock.addSecs(13);
    EXPECT_EQ(rig.injector.sessionsHeaderStatusText(), QStringLiteral("Gateway disconnected"));
    rig.injector.menuWillOpen();
    settle(rig);
    EXPECT_EQ(rig.sessions.calls, 1);
    EXPECT_TRUE(rig.injector.cachedSnapshot().has_value());
    EXPECT_EQ(rig.injector.cachedErrorText(), QStringLiteral("Gateway disconnected (showing cached)"));
    EXPECT_NE(rig.menu.find(QStringLiteral("main")), nullptr);
}

TEST(MenuSessionsInjectorTests, HeaderTextsWithoutSnapshot)
{
    struct Case
    {
        Kind kind;
        QString reason;
        QString header;
        QString message;
    };
    const Case cases[] = {
        { Kind::disconnected, {}, QStringLiteral("Gateway disconnected"),
            QStringLiteral("Connect the gateway to see sessions") },
        { Kind::connecting, {}, QString::fromUtf8("Connecting\u2026"),
            QStringLiteral("Connect the gateway to see sessions") },
        { Kind::degraded, QStringLiteral("  tunnel lost \n"), QStringLiteral("tunnel lost"),
            QStringLiteral("Connect the gateway to see sessions") },
        { Kind::degraded, QStringLiteral("  "), QStringLiteral("Gateway disconnected"),
            QStringLiteral("Connect the gateway to see sessions") },
    };
    for (const auto &c : cases) {
        InjectorRig rig;
        rig.env.state = { c.kind, c.reason };
        rig.injector.install(&rig.menu);
        rig.injector.menuWillOpen();
        EXPECT_EQ(rig.injector.sessionsHeaderStatusText(), c.header);
        EXPECT_NE(rig.menu.find(c.message), nullptr) << c.header.toStdString();
    }
    InjectorRig loading;
    loading.sessions.gate.held = true;
    loading.injector.install(&loading.menu);
    loading.injector.menuWillOpen();
    EXPECT_EQ(loading.injector.sessionsHeaderStatusText(), QString::fromUtf8("Loading sessions\u2026"));
    loading.injector.menuDidClose();
}

TEST(MenuSessionsInjectorTests, ListedRowsWindowAndOrder)
{
    InjectorRig rig;
    rig.env.mainKey = QStringLiteral("agent:main:main");
    rig.sessions.next = snapshotOf({
        rig.row(QStringLiteral("old"), 86401),
        rig.row(QStringLiteral("edge"), 86400),
        rig.row(QStringLiteral("tieA"), 50),
        rig.row(QStringLiteral("tieB"), 50),
        rig.row(QStringLiteral("future"), -30),
        rig.row(QStringLiteral("nodate"), std::nullopt),
        rig.row(QStringLiteral(" main "), std::nullopt),
    });
    rig.injector.install(&rig.menu);
    QStringList keys;
    for (const auto &r : rig.injector.listedRows())
        keys << r.key;
    EXPECT_EQ(keys,
        (QStringList { QStringLiteral(" main "), QStringLiteral("future"), QStringLiteral("tieA"),
            QStringLiteral("tieB"), QStringLiteral("edge") }));
}

TEST(MenuSessionsInjectorTests, ManySessionsWarmTwentyPreviews)
{
    InjectorRig rig;
    QList<SessionRow> rows;
    for (int i = 0; i < 25; ++i)
        rows << rig.row(QStringLiteral("s%1").arg(i), 100 + i);
    rig.sessions.next = snapshotOf(rows);
    rig.injector.install(&rig.menu);
    rig.injector.menuWillOpen();
    EXPECT_EQ(rig.injector.listedRows().size(), 25);
    ASSERT_FALSE(rig.previews.prewarmed.isEmpty());
    EXPECT_EQ(rig.previews.prewarmed.first().size(), 20);
    rig.injector.menuDidClose();
}

TEST(MenuSessionsInjectorTests, SubtitleTexts)
{
    EXPECT_EQ(MenuSessionsInjector::sessionsSubtitle(1), QString::fromUtf8("1 session \u00b7 24h"));
    EXPECT_EQ(MenuSessionsInjector::sessionsSubtitle(0), QString::fromUtf8("0 sessions \u00b7 24h"));
    EXPECT_EQ(MenuSessionsInjector::usageSubtitle(1), QStringLiteral("1 provider"));
    EXPECT_EQ(MenuSessionsInjector::usageSubtitle(3), QStringLiteral("3 providers"));
}

TEST(MenuSessionsInjectorTests, CancelledLoadKeepsPreviousCache)
{
    InjectorRig rig;
    rig.sessions.next = snapshotOf({ rig.row(QStringLiteral("main"), 1) });
    rig.injector.install(&rig.menu);
    ASSERT_TRUE(rig.injector.cachedSnapshot().has_value());
    rig.env.clock = rig.env.clock.addSecs(20);
    rig.sessions.gate.held = true;
    rig.injector.menuWillOpen();
    EXPECT_EQ(rig.sessions.calls, 2);
    rig.injector.menuDidClose(); // cancels the running load
    settle(rig);
    EXPECT_TRUE(rig.injector.cachedSnapshot().has_value());
    EXPECT_FALSE(rig.injector.cachedErrorText().has_value());
    // The next opening asks again rather than trusting a stamp of the cancelled load.
    rig.sessions.gate.held = false;
    rig.injector.menuWillOpen();
    settle(rig);
    EXPECT_EQ(rig.sessions.calls, 3);
}

TEST(MenuSessionsInjectorTests, DeleteNeverOfferedForMainAliasesOrGlobal)
{
    struct Case
    {
        const char *key;
        const char *main;
        bool offered;
    };
    const Case cases[] = {
        { "main", "main", false },
        { "agent:main:main", "main", false },
        { "main", "agent:main:main", false },
        { "  main \n", "agent:main:main", false },
        { "global", "main", false },
        { " global ", "main", false },
        { "agent:main:other", "main", true },
        { "work", "agent:main:main", true },
        { "main", "", false },
    };
    for (const auto &c : cases) {
        InjectorRig rig;
        rig.env.mainKey = QString::fromUtf8(c.main);
        const auto row = rig.row(QString::fromUtf8(c.key), 1);
        const auto titles = submenuTitles(rig.injector.buildSubmenu(row, QStringLiteral("/s")));
        EXPECT_EQ(titles.contains(QStringLiteral("Delete Session")), c.offered) << c.key << " / " << c.main;
        EXPECT_EQ(MenuSessionActions::canDeleteSession(QString::fromUtf8(c.key), QString::fromUtf8(c.main)), c.offered);
    }
    // The action itself refuses the main session too.
    InjectorRig rig;
    rig.injector.actions().deleteSession(QStringLiteral("agent:main:main"));
    EXPECT_TRUE(rig.prompts.asked.isEmpty());
    EXPECT_TRUE(rig.commands.calls.isEmpty());
}

TEST(MenuSessionsInjectorTests, SubmenuItemsAndSessionLog)
{
    InjectorRig rig;
    auto row = rig.row(QStringLiteral("work"), 1);
    row.sessionId = QStringLiteral("abc");
    EXPECT_EQ(submenuTitles(rig.injector.buildSubmenu(row, QStringLiteral("/s"))),
        (QStringList { QStringLiteral("Recent messages (last 10)"), QString::fromUtf8("More preview\u2026"),
            QStringLiteral("---"), QStringLiteral("Thinking"), QStringLiteral("Verbose"), QStringLiteral("---"),
            QStringLiteral("Reset Session"), QStringLiteral("Compact Session Log"),
            QStringLiteral("Delete Session") }));
    rig.env.debugPane = true;
    const auto menu = rig.injector.buildSubmenu(row, QStringLiteral("/s"));
    const auto titles = submenuTitles(menu);
    EXPECT_EQ(titles.mid(5, 3),
        (QStringList { QStringLiteral("---"), QStringLiteral("Open Session Log"), QStringLiteral("---") }));
    menu.rows[6].trigger();
    EXPECT_EQ(rig.commands.calls, QStringList { QStringLiteral("open abc /s") });
    rig.env.mode = MenuConnectionMode::remote;
    EXPECT_FALSE(submenuTitles(rig.injector.buildSubmenu(row, QStringLiteral("/s")))
                     .contains(QStringLiteral("Open Session Log")));
    rig.injector.menuDidClose();
}

TEST(MenuSessionsInjectorTests, PreviewFillsSlotAndCloseCancels)
{
    InjectorRig rig;
    rig.sessions.next = snapshotOf({ rig.row(QStringLiteral("work"), 1) });
    rig.injector.install(&rig.menu);
    rig.previews.gate.held = true;
    rig.injector.menuWillOpen();
    const MenuRow *work = rig.menu.find(QStringLiteral("work"));
    ASSERT_NE(work, nullptr);
    auto slot = work->submenu->rows.first().preview;
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->snapshot().status, SessionMenuPreviewSnapshot::Status::loading);
    rig.injector.menuDidClose();
    settle(rig);
    QCoreApplication::processEvents();
    EXPECT_EQ(slot->snapshot().status, SessionMenuPreviewSnapshot::Status::loading);

    rig.previews.gate.held = false;
    rig.injector.menuWillOpen();
    work = rig.menu.find(QStringLiteral("work"));
    slot = work->submenu->rows.first().preview;
    waitUntil([&] { return slot->snapshot().status == SessionMenuPreviewSnapshot::Status::ready; });
    EXPECT_EQ(slot->snapshot().items.size(), 1);
    rig.injector.menuDidClose();
}

TEST(MenuSessionsInjectorTests, UsageCollapsesToDefaultProvider)
{
    InjectorRig rig;
    rig.sessions.next = snapshotOf({}, QStringLiteral(" Acme / big-model "));
    GatewayUsageSummary usage;
    usage.providers = {
        { QStringLiteral("zeta"), QStringLiteral("Zeta"), { { QStringLiteral("day"), 10, {} } }, {}, {} },
        { QStringLiteral("ACME"), QStringLiteral("Acme"),
            { { QStringLiteral("5h"), 70, {} }, { QStringLiteral("week"), 20, {} } }, {}, {} },
        { QStringLiteral("beta"), QStringLiteral("Beta"), { { QStringLiteral("day"), 5, {} } }, {}, {} },
        { QStringLiteral("empty"), QStringLiteral("Empty"), {}, {}, {} },
    };
    rig.usage.usage = usage;
    rig.injector.install(&rig.menu);
    rig.injector.menuWillOpen();
    settle(rig);
    EXPECT_EQ(rig.injector.selectedUsageProviderId(), QStringLiteral("acme"));
    const MenuRow *header = rig.menu.find(QString::fromUtf8("Usage \u00b7 3 providers"));
    ASSERT_NE(header, nullptr);
    const auto it = std::find_if(
        rig.menu.rows.begin(), rig.menu.rows.end(), [](const MenuRow &r) { return r.kind == MenuRow::Kind::usageRow; });
    ASSERT_NE(it, rig.menu.rows.end());
    EXPECT_EQ(it->usage->providerId, QStringLiteral("ACME"));
    EXPECT_EQ(it->usage->windowLabel, QStringLiteral("5h"));
    EXPECT_TRUE(it->showsChevron);
    EXPECT_TRUE(it->highlights);
    ASSERT_TRUE(it->submenu);
    EXPECT_EQ(it->submenu->rows.size(), 2);
    EXPECT_EQ(std::count_if(rig.menu.rows.begin(), rig.menu.rows.end(),
                  [](const MenuRow &r) { return r.kind == MenuRow::Kind::usageRow; }),
        1);
    rig.injector.menuDidClose();
}

TEST(MenuSessionsInjectorTests, CostErrorAndEmptyDays)
{
    EXPECT_EQ(MenuSessionsInjector::compactUsageError(QStringLiteral("  ")), QStringLiteral("Usage unavailable"));
    const QString ninety(90, QLatin1Char('x'));
    EXPECT_EQ(MenuSessionsInjector::compactUsageError(ninety), ninety);
    const QString ninetyOne(91, QLatin1Char('y'));
    EXPECT_EQ(MenuSessionsInjector::compactUsageError(ninetyOne),
        QString(87, QLatin1Char('y')) + QString::fromUtf8("\u2026"));

    InjectorRig rig;
    rig.usage.costError = QStringLiteral("cost backend down");
    rig.injector.install(&rig.menu);
    rig.injector.menuWillOpen();
    settle(rig);
    const MenuRow *cost = rig.menu.find(QStringLiteral("Usage cost (30 days)"));
    ASSERT_NE(cost, nullptr);
    EXPECT_EQ(cost->submenu->rows.first().title, QStringLiteral("cost backend down"));
    rig.injector.menuDidClose();

    InjectorRig empty;
    empty.usage.cost = GatewayCostUsageSummary {};
    empty.injector.install(&empty.menu);
    empty.injector.menuWillOpen();
    settle(empty);
    EXPECT_EQ(empty.menu.find(QStringLiteral("Usage cost (30 days)")), nullptr);
    empty.injector.menuDidClose();
}

TEST(MenuSessionsInjectorTests, DisconnectWhileOpenRebuildsAtOnce)
{
    InjectorRig rig;
    rig.sessions.next = snapshotOf({ rig.row(QStringLiteral("main"), 1) });
    rig.injector.install(&rig.menu);
    rig.injector.menuWillOpen();
    settle(rig);
    const int calls = rig.sessions.calls;
    rig.env.setState(Kind::disconnected);
    const MenuRow *header = nullptr;
    for (const auto &r : rig.menu.rows) {
        if (r.kind == MenuRow::Kind::sessionsHeader)
            header = &r;
    }
    ASSERT_NE(header, nullptr);
    // The forced refresh ran at once against the fake and marked the kept rows as cached.
    EXPECT_EQ(header->statusText, QStringLiteral("Gateway disconnected (showing cached)"));
    EXPECT_NE(rig.menu.find(QStringLiteral("main")), nullptr);
    settle(rig);
    EXPECT_EQ(rig.sessions.calls, calls);
    rig.injector.menuDidClose();
}

TEST(MenuSessionsInjectorTests, WidthRules)
{
    InjectorRig rig;
    rig.menu.window = 250;
    EXPECT_DOUBLE_EQ(rig.injector.currentMenuWidth(rig.menu), 300);
    rig.menu.window.reset();
    EXPECT_DOUBLE_EQ(rig.injector.currentMenuWidth(rig.menu), 320);
    rig.menu.minimum = 410;
    EXPECT_DOUBLE_EQ(rig.injector.currentMenuWidth(rig.menu), 410);
    rig.injector.install(&rig.menu);
    rig.menu.window = 280;
    rig.injector.menuWillOpen();
    rig.injector.captureMenuWidth(rig.menu);
    EXPECT_FALSE(rig.injector.lastKnownMenuWidth().has_value());
    rig.injector.menuDidClose();
    EXPECT_EQ(rig.injector.lastKnownMenuWidth(), 300);
}

TEST(MenuSessionsInjectorTests, FindInsertIndex)
{
    FakeMenu menu;
    EXPECT_EQ(MenuSessionsInjector::findInsertIndex(menu), 1);
    menu.rows.removeAt(1);
    EXPECT_EQ(MenuSessionsInjector::findInsertIndex(menu), 1);
    menu.rows.clear();
    EXPECT_EQ(MenuSessionsInjector::findInsertIndex(menu), 0);
}
