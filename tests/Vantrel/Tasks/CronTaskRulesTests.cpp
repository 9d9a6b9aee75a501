// What the Tasks tab and its cards show, as tables: listed tasks and their order, the content
// state, status tint, symbol and word, titles, time and delivery labels.

#include "Vantrel/Tasks/CronTaskRules.h"

#include <gtest/gtest.h>

namespace CronTaskRulesTests {

using namespace vantrel;
using namespace vantrel::CronTaskRules;

namespace {

CronJob job(const QString &id, bool enabled = true, std::optional<qint64> next = std::nullopt)
{
    CronJob j;
    j.id = id;
    j.name = id + QStringLiteral(" name");
    j.enabled = enabled;
    j.sessionTargetRaw = QStringLiteral("main");
    j.payload.value = CronPayload::SystemEvent { QStringLiteral("text of ") + id };
    j.state.nextRunAtMs = next;
    return j;
}

QStringList ids(const QList<CronJob> &jobs)
{
    QStringList out;
    for (const CronJob &j : jobs)
        out.append(j.id);
    return out;
}

} // namespace

TEST(CronTaskRules, VisibleTasksAreEnabledAndSortedStably)
{
    const QList<CronJob> jobs { job(QStringLiteral("a")), job(QStringLiteral("b"), true, 30),
        job(QStringLiteral("c"), false, 1), job(QStringLiteral("d"), true, 10), job(QStringLiteral("e"), true, 30),
        job(QStringLiteral("f")) };
    EXPECT_EQ(ids(visibleJobs(jobs)),
        (QStringList {
            QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("f") }));
}

TEST(CronTaskRules, ContentState)
{
    struct Case
    {
        const char *name;
        QList<CronJob> jobs;
        bool loading;
        ContentState state;
    };
    const QList<Case> cases {
        { "first load", {}, true, ContentState::loading },
        { "nothing", {}, false, ContentState::empty },
        { "only disabled", { job(QStringLiteral("a"), false) }, false, ContentState::empty },
        { "only disabled while loading", { job(QStringLiteral("a"), false) }, true, ContentState::list },
        { "enabled", { job(QStringLiteral("a")) }, false, ContentState::list },
    };
    for (const Case &c : cases)
        EXPECT_EQ(contentState(c.jobs, c.loading), c.state) << c.name;
}

TEST(CronTaskRules, StatusTintSymbolWordAndPending)
{
    struct Case
    {
        std::optional<QString> status;
        StatusTint tint;
        const char *symbol;
        const char *word;
        bool pending;
        bool retry;
    };
    const QList<Case> cases {
        { QStringLiteral("ok"), StatusTint::green, "checkmark.circle.fill", "Done", false, false },
        { QStringLiteral("error"), StatusTint::red, "xmark.circle.fill", "Failed", false, true },
        { QStringLiteral("skipped"), StatusTint::orange, "clock.fill", "Skipped", true, false },
        { QStringLiteral("OK"), StatusTint::green, "checkmark.circle.fill", "Done", true, false },
        { QStringLiteral("Error"), StatusTint::red, "xmark.circle.fill", "Failed", true, false },
        { QStringLiteral("weird"), StatusTint::orange, "clock.fill", "Pending", true, false },
        { std::nullopt, StatusTint::orange, "clock.fill", "Pending", true, false },
    };
    for (const Case &c : cases) {
        CronJob j = job(QStringLiteral("a"));
        j.state.lastStatus = c.status;
        const std::string name = c.status.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(statusTint(c.status), c.tint) << name;
        EXPECT_EQ(statusSymbol(c.status), QString::fromLatin1(c.symbol)) << name;
        EXPECT_EQ(statusWord(c.status), QString::fromLatin1(c.word)) << name;
        EXPECT_EQ(isPending(j), c.pending) << name;
        EXPECT_EQ(showsRetryHint(j), c.retry) << name;
    }
}

TEST(CronTaskRules, Titles)
{
    CronJob j = job(QStringLiteral("j1"));
    j.name = QStringLiteral("  ");
    EXPECT_EQ(taskTitle(j), QStringLiteral("Untitled job"));
    j.name = QStringLiteral("j1");
    CronPayload::AgentTurn turn;
    turn.message = QString(85, QLatin1Char('x'));
    j.payload.value = turn;
    EXPECT_EQ(taskTitle(j), QString(80, QLatin1Char('x')));
    // User-perceived characters: a letter with a combining accent is one.
    const QString accented = QStringLiteral("e\u0301");
    QString letters;
    for (int i = 0; i < 82; ++i)
        letters += accented;
    j.payload.value = CronPayload::SystemEvent { letters };
    EXPECT_EQ(taskTitle(j), letters.left(80 * accented.size()));
    j.name = QStringLiteral(" Daily ");
    EXPECT_EQ(taskTitle(j), QStringLiteral("Daily"));
}

TEST(CronTaskRules, FriendlyTimeLabels)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const qint64 now = QDateTime::fromString(QStringLiteral("2025-03-01T12:00:00Z"), Qt::ISODate).toMSecsSinceEpoch();
    const qint64 s = 1000;
    const QList<std::pair<qint64, const char *>> cases {
        { -30 * s, "Fires just now" },
        { 59 * s, "Fires just now" },
        { 90 * s, "Fires in 2m" },
        { 5 * 60 * s, "Fires in 5m" },
        { -2 * 60 * s, "Fires 2m ago" },
        { (59 * 60 + 29) * s, "Fires in 59m" },
        { (59 * 60 + 30) * s, "Fires in 1h" },
        { -3 * 3600 * s, "Fires 3h ago" },
        { (47 * 3600 + 29 * 60) * s, "Fires in 47h" },
    };
    for (const auto &[delta, text] : cases)
        EXPECT_EQ(friendlyTimeLabel(now + delta, QStringLiteral("Fires"), now, locale), QString::fromUtf8(text))
            << text;
    const qint64 later = now + (47 * 3600 + 29 * 60 + 30) * s;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(later).toLocalTime();
    EXPECT_EQ(friendlyTimeLabel(later, QStringLiteral("Ran"), now, locale),
        QStringLiteral("Ran ") + locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
            + locale.toString(local.time(), QLocale::ShortFormat));
}

TEST(CronTaskRules, TimeLabelFollowsThePendingRule)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const qint64 now = 10'000'000'000;
    CronJob j = job(QStringLiteral("a"), true, now + 5 * 60000);
    j.state.lastRunAtMs = now - 3 * 3600000;
    EXPECT_EQ(timeLabel(j, now, locale)->text, QStringLiteral("Fires in 5m"));
    EXPECT_EQ(timeLabel(j, now, locale)->symbol, QStringLiteral("clock"));
    j.state.lastStatus = QStringLiteral("ok");
    EXPECT_EQ(timeLabel(j, now, locale)->text, QStringLiteral("Ran 3h ago"));
    EXPECT_EQ(timeLabel(j, now, locale)->symbol, QStringLiteral("checkmark.circle"));
    j.state.lastStatus = QStringLiteral("skipped");
    EXPECT_EQ(timeLabel(j, now, locale)->text, QStringLiteral("Fires in 5m"));
    j.state = {};
    EXPECT_FALSE(timeLabel(j, now, locale));
}

TEST(CronTaskRules, DeliveryLabelAndConversation)
{
    CronJob j = job(QStringLiteral("a"));
    const QList<std::pair<std::optional<CronDelivery>, std::optional<QString>>> deliveries {
        { CronDelivery { CronDeliveryMode::announce, QStringLiteral("telegram"), {}, {} }, QStringLiteral("Telegram") },
        { CronDelivery { CronDeliveryMode::announce, QStringLiteral("google chat"), {}, {} },
            QStringLiteral("Google Chat") },
        { CronDelivery { CronDeliveryMode::announce, QStringLiteral("WHATSAPP"), {}, {} }, QStringLiteral("Whatsapp") },
        { CronDelivery { CronDeliveryMode::announce, QString(), {}, {} }, std::nullopt },
        { CronDelivery { CronDeliveryMode::announce, std::nullopt, {}, {} }, std::nullopt },
        { CronDelivery { CronDeliveryMode::webhook, QStringLiteral("telegram"), {}, {} }, std::nullopt },
        { CronDelivery { CronDeliveryMode::none, QStringLiteral("telegram"), {}, {} }, std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto &[delivery, label] : deliveries) {
        j.delivery = delivery;
        EXPECT_EQ(deliveryLabel(j), label);
    }

    const QList<std::pair<const char *, std::optional<QString>>> targets {
        { "main", std::nullopt },
        { "isolated", QStringLiteral("cron:a") },
        { "current", QStringLiteral("cron:a") },
        { "session:agent:main:x", QStringLiteral("agent:main:x") },
        { "session:", std::nullopt },
    };
    for (const auto &[target, key] : targets) {
        j.sessionTargetRaw = QString::fromLatin1(target);
        EXPECT_EQ(conversationKey(j), key) << target;
    }
}

} // namespace CronTaskRulesTests
