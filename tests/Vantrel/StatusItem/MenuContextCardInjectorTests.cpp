#include "Vantrel/StatusItem/MenuContextCardInjector.h"

#include "MenuFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {
struct CardRig
{
    FakeEnvironment env;
    FakeSessions sessions;
    FakeMenu menu;
    MenuContextCardInjector injector { &env, &sessions };

    SessionRow row(const QString &key, std::optional<qint64> ageSeconds)
    {
        SessionRow r;
        r.id = key;
        r.key = key;
        if (ageSeconds)
            r.updatedAt = env.clock.addSecs(-*ageSeconds);
        return r;
    }
    const MenuRow *card() const
    {
        for (const auto &r : menu.rows) {
            if (r.tag == MenuContextCardInjector::tag)
                return &r;
        }
        return nullptr;
    }
};

FakeMenu menuWith(QStringList titles)
{
    FakeMenu menu;
    menu.rows.clear();
    for (const auto &t : titles) {
        MenuRow r;
        r.kind = t == QLatin1String("---") ? MenuRow::Kind::separator : MenuRow::Kind::action;
        r.title = t;
        menu.rows << r;
    }
    return menu;
}
} // namespace

TEST(MenuContextCardInjectorTests, FirstOpeningShowsPlaceholdersThenRows)
{
    CardRig rig;
    rig.sessions.gate.held = true;
    SessionStoreSnapshot snapshot;
    snapshot.rows = { rig.row(QStringLiteral("b"), 100), rig.row(QStringLiteral("old"), 86401),
        rig.row(QStringLiteral("edge"), 86400), rig.row(QStringLiteral("main"), std::nullopt) };
    rig.sessions.next = snapshot;
    rig.injector.menuWillOpen(rig.menu);
    const auto *card = rig.card();
    ASSERT_NE(card, nullptr);
    auto slot = card->contextCard;
    EXPECT_TRUE(slot->content().isLoading);
    EXPECT_EQ(slot->subtitle(), QString::fromUtf8("0 sessions \u00b7 24h"));
    EXPECT_EQ(card, &rig.menu.rows[1]);
    rig.sessions.gate.release();
    waitUntil([&] { return !slot->content().isLoading; });
    QStringList keys;
    for (const auto &r : slot->content().rows)
        keys << r.key;
    EXPECT_EQ(keys, (QStringList { QStringLiteral("main"), QStringLiteral("b"), QStringLiteral("edge") }));
    EXPECT_EQ(slot->subtitle(), QString::fromUtf8("3 sessions \u00b7 24h"));
}

TEST(MenuContextCardInjectorTests, CachedOpeningsWithinSpacingDoNotLoad)
{
    CardRig rig;
    SessionStoreSnapshot snapshot;
    snapshot.rows = { rig.row(QStringLiteral("main"), 1) };
    rig.sessions.next = snapshot;
    rig.injector.menuWillOpen(rig.menu);
    EXPECT_EQ(rig.sessions.calls, 1);
    rig.env.clock = rig.env.clock.addSecs(14);
    rig.injector.menuWillOpen(rig.menu);
    EXPECT_EQ(rig.sessions.calls, 1);
    EXPECT_EQ(rig.card()->contextCard->subtitle(), QString::fromUtf8("1 session \u00b7 24h"));
    rig.env.clock = rig.env.clock.addSecs(1);
    rig.injector.menuWillOpen(rig.menu);
    EXPECT_EQ(rig.sessions.calls, 2);
    EXPECT_EQ(std::count_if(rig.menu.rows.begin(), rig.menu.rows.end(),
                  [](const MenuRow &r) { return r.tag == MenuContextCardInjector::tag; }),
        1);
}

TEST(MenuContextCardInjectorTests, ErrorsShortenedAndKeptOnlyWithoutRows)
{
    EXPECT_EQ(
        MenuContextCardInjector::shortenedErrorText(QStringLiteral(" \n ")), QStringLiteral("Could not load sessions"));
    EXPECT_EQ(MenuContextCardInjector::shortenedErrorText(QStringLiteral("\n  \nsecond line\nthird")),
        QStringLiteral("second line"));
    const QString ninety(90, QLatin1Char('a'));
    EXPECT_EQ(MenuContextCardInjector::shortenedErrorText(ninety), ninety);
    EXPECT_EQ(MenuContextCardInjector::shortenedErrorText(QString(91, QLatin1Char('b'))),
        QString(87, QLatin1Char('b')) + QString::fromUtf8("\u2026"));

    CardRig rig;
    rig.sessions.error = SessionLoadError(SessionLoadError::Kind::other, QStringLiteral("gateway said no"));
    rig.injector.menuWillOpen(rig.menu);
    auto slot = rig.card()->contextCard;
    waitUntil([&] { return slot->content().statusText.has_value(); });
    EXPECT_EQ(slot->content().statusText, QStringLiteral("gateway said no"));
    EXPECT_FALSE(slot->content().isLoading);
}

TEST(MenuContextCardInjectorTests, CancelledLoadKeepsCache)
{
    CardRig rig;
    SessionStoreSnapshot snapshot;
    snapshot.rows = { rig.row(QStringLiteral("main"), 1) };
    rig.sessions.next = snapshot;
    rig.injector.menuWillOpen(rig.menu);
    rig.env.clock = rig.env.clock.addSecs(20);
    rig.sessions.gate.held = true;
    rig.sessions.error = SessionLoadError(SessionLoadError::Kind::other, QStringLiteral("late"));
    rig.injector.menuWillOpen(rig.menu);
    rig.injector.menuDidClose();
    waitUntil([&] { return !rig.injector.isLoading(); });
    EXPECT_EQ(rig.injector.cachedRows().size(), 1);
    EXPECT_FALSE(rig.injector.cacheErrorText().has_value());
}

TEST(MenuContextCardInjectorTests, EmptyResultSaysNoActiveSessions)
{
    CardRig rig;
    rig.injector.menuWillOpen(rig.menu);
    auto slot = rig.card()->contextCard;
    waitUntil([&] { return !slot->content().isLoading; });
    EXPECT_TRUE(slot->content().rows.isEmpty());
    EXPECT_FALSE(slot->content().statusText.has_value());
}

TEST(MenuContextCardInjectorTests, InsertIndex)
{
    EXPECT_EQ(
        MenuContextCardInjector::findInsertIndex(menuWith({ QStringLiteral("A"), QStringLiteral("---"),
            QStringLiteral("B"), QStringLiteral("---"), QStringLiteral("C"), QStringLiteral("Send Heartbeats") })),
        3);
    EXPECT_EQ(MenuContextCardInjector::findInsertIndex(
                  menuWith({ QStringLiteral("Send Heartbeats"), QStringLiteral("---") })),
        0);
    EXPECT_EQ(MenuContextCardInjector::findInsertIndex(
                  menuWith({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("---") })),
        2);
    EXPECT_EQ(MenuContextCardInjector::findInsertIndex(menuWith({ QStringLiteral("A"), QStringLiteral("B") })), 1);
    EXPECT_EQ(MenuContextCardInjector::findInsertIndex(menuWith({})), 0);
}

TEST(MenuContextCardInjectorTests, MenuWidth)
{
    CardRig rig;
    rig.injector.captureMenuWidth(std::nullopt, 250, 0);
    EXPECT_EQ(rig.injector.lastKnownMenuWidth(), 300);
    rig.injector.captureMenuWidth(420, 250, 0);
    EXPECT_EQ(rig.injector.lastKnownMenuWidth(), 420);
    rig.injector.captureMenuWidth(std::nullopt, std::nullopt, 0);
    EXPECT_EQ(rig.injector.lastKnownMenuWidth(), 420);
}
