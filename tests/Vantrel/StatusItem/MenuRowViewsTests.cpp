// The session, preview, usage and cost rows of the status menu, offscreen.
#include "Vantrel/StatusItem/Widgets/CostUsageHistoryMenuView.h"
#include "Vantrel/StatusItem/Widgets/HighlightedMenuItemHostView.h"
#include "Vantrel/StatusItem/Widgets/MenuRowViews.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

const QDateTime fixedNow = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

QStringList labelTexts(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            texts << label->text();
        }
    }
    return texts;
}

TEST(MenuRowViewsTests, ClampedLinesCountWrappedLinesNotOnlyBreaks)
{
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(QStringLiteral("0123456789")) * 3;
    const QString longText = QStringLiteral("word ").repeated(80).trimmed();
    for (const int maxLines : { 3, 8 }) {
        const QStringList lines = MenuRowViews::clampedLines(longText, font, width, maxLines);
        ASSERT_EQ(lines.size(), maxLines);
        EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
        for (const QString &line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
    }
    // Short texts stay whole; line breaks count as lines.
    EXPECT_EQ(
        MenuRowViews::clampedLines(QStringLiteral("hello"), font, width, 3), QStringList { QStringLiteral("hello") });
    const QStringList broken = MenuRowViews::clampedLines(QStringLiteral("a\nb\nc\nd"), font, width, 3);
    EXPECT_EQ(broken, (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c\u2026") }));
    // Degenerate widths and line counts still give one line.
    EXPECT_EQ(MenuRowViews::clampedLines(longText, font, 0, 0).size(), 1);
}

TEST(MenuRowViewsTests, SessionRowShowsTheBarAboveTheNameAndFigures)
{
    SessionRow session;
    session.id = session.key = QStringLiteral("agent:main:main");
    session.displayName = QStringLiteral("<b>Main</b>");
    session.tokens = { 1000, 500, 1500, 200000 };
    session.updatedAt = fixedNow.addSecs(-300);
    MenuRow row;
    row.kind = MenuRow::Kind::sessionRow;
    row.session = session;
    row.mainSessionKey = QStringLiteral("main");
    row.width = 300;
    row.now = fixedNow;
    HighlightedMenuItemHostView host(MenuRowViews::make(row), row.width);
    host.show();
    const QStringList texts = labelTexts(host.row());
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>Main</b>")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1.5k/200k \u00b7 5m ago")));
    auto *bar = host.row()->findChild<ContextUsageBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), host.width() - 36);
    auto *name = host.row()->findChildren<QLabel *>().front();
    EXPECT_LT(bar->geometry().bottom(), name->geometry().top());
    // Narrower than its insets: the bar keeps at least one point.
    row.width = 20;
    HighlightedMenuItemHostView narrow(MenuRowViews::make(row), row.width);
    narrow.show();
    EXPECT_GE(narrow.row()->findChild<ContextUsageBar *>()->width(), 1);
}

TEST(MenuRowViewsTests, PreviewShowsRoleLabelsAndGatewayTextPlain)
{
    auto slot
        = std::make_shared<SessionPreviewSlot>(QStringLiteral("main"), QStringLiteral("Recent messages (last 10)"), 3);
    MenuRow row;
    row.kind = MenuRow::Kind::preview;
    row.preview = slot;
    row.width = 320;
    HighlightedMenuItemHostView host(MenuRowViews::make(row), row.width);
    EXPECT_TRUE(labelTexts(host.row()).contains(QStringLiteral("Loading preview\u2026")));

    SessionMenuPreviewSnapshot snapshot;
    snapshot.status = SessionMenuPreviewSnapshot::Status::ready;
    for (const char *role : { "user", "assistant", "tool", "system", "other" })
        snapshot.items.append({ QString::fromLatin1(role), QString::fromLatin1(role), QStringLiteral("<i>x</i>") });
    slot->setSnapshot(snapshot);
    const QStringList texts = labelTexts(host.row());
    for (const char *label : { "User", "Agent", "Tool", "System", "Other" })
        EXPECT_TRUE(texts.contains(QString::fromLatin1(label))) << label;

    snapshot.status = SessionMenuPreviewSnapshot::Status::error;
    snapshot.errorText = QStringLiteral("Session missing");
    slot->setSnapshot(snapshot);
    EXPECT_TRUE(labelTexts(host.row()).contains(QStringLiteral("Session missing")));
    snapshot.status = SessionMenuPreviewSnapshot::Status::ready;
    snapshot.items.clear();
    slot->setSnapshot(snapshot);
    EXPECT_TRUE(labelTexts(host.row()).contains(QStringLiteral("No recent messages")));
}

TEST(MenuRowViewsTests, UsageRowHasABarOnlyWithAPercentage)
{
    UsageRow usage;
    usage.displayName = QStringLiteral("Claude");
    usage.plan = QStringLiteral("Max");
    MenuRow row;
    row.kind = MenuRow::Kind::usageRow;
    row.width = 300;
    row.now = fixedNow;
    row.usage = usage;
    HighlightedMenuItemHostView bare(MenuRowViews::make(row), row.width);
    EXPECT_EQ(bare.row()->findChild<ContextUsageBar *>(), nullptr);
    EXPECT_TRUE(labelTexts(bare.row()).contains(QStringLiteral("No data")));

    usage.usedPercent = 99.5;
    usage.windowLabel = QStringLiteral("5h");
    row.usage = usage;
    HighlightedMenuItemHostView full(MenuRowViews::make(row), row.width);
    auto *bar = full.row()->findChild<ContextUsageBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->accessibleDescription(), QStringLiteral("100 percent used"));
    EXPECT_TRUE(labelTexts(full.row()).contains(QStringLiteral("Claude (Max)")));
}

TEST(MenuRowViewsTests, CostPanelHeaderChartPointsAndFooter)
{
    GatewayCostUsageSummary summary;
    summary.days = 7;
    const QDate today = fixedNow.toLocalTime().date();
    const auto day = [](const QString &date, double cost) {
        GatewayCostUsageDay d;
        d.date = date;
        d.totals.totalCost = cost;
        return d;
    };
    summary.daily = { day(today.addDays(-1).toString(Qt::ISODate), 1.5), day(QStringLiteral("2026-13-01"), 9),
        day(QStringLiteral("2026/12/01"), 9), day(today.toString(Qt::ISODate), 0.0042),
        day(today.toString(Qt::ISODate), 5) };
    summary.totals.totalCost = 0;
    summary.totals.missingCostEntries = 3;
    CostUsageHistoryMenuView view(summary, 340, fixedNow);
    EXPECT_EQ(view.todayText(), QStringLiteral("$0.0042"));
    EXPECT_EQ(view.totalText(), QStringLiteral("$0.0000"));
    EXPECT_EQ(view.spanCaption(), QStringLiteral("Last 7d"));
    EXPECT_EQ(view.footerText(), QStringLiteral("Partial: 3 entries missing cost"));
    EXPECT_EQ(CostUsageHistoryMenuView::points(summary).size(), 3);

    summary.daily = { day(today.addDays(-3).toString(Qt::ISODate), 1) };
    summary.totals.missingCostEntries = 0;
    CostUsageHistoryMenuView noToday(summary, 340, fixedNow);
    EXPECT_EQ(noToday.todayText(), QStringLiteral("n/a"));
    EXPECT_TRUE(noToday.footerText().isEmpty());
}

} // namespace
