// The Tasks tab's rows: a new list is merged into them (removed, inserted and moved rows, a
// changed task announced for its row alone), never reset; the texts a card shows are made once.

#include "Vantrel/Tasks/CronTaskListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
constexpr qint64 now = 1'700'000'000'000;

CronJob job(const QString &id, const QString &name = {})
{
    CronJob j;
    j.id = id;
    j.name = name.isEmpty() ? id + QStringLiteral(" name") : name;
    j.enabled = true;
    j.sessionTargetRaw = QStringLiteral("main");
    j.payload.value = CronPayload::SystemEvent { QStringLiteral("text of ") + id };
    return j;
}

QList<CronJob> jobs(const QStringList &ids)
{
    QList<CronJob> out;
    for (const QString &id : ids)
        out.append(job(id));
    return out;
}

QStringList rowIds(const CronTaskListModel &model)
{
    QStringList out;
    for (const CronTaskRow &row : model.rows())
        out.append(row.job.id);
    return out;
}

QStringList split(const char *ids)
{
    return QString::fromLatin1(ids).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(CronTaskListModel, MergesEveryChangeOfOrderWithoutAReset)
{
    struct Case
    {
        const char *from;
        const char *to;
    };
    const Case cases[] = {
        { "", "a b c" },
        { "a b c", "a b c" },
        { "a b c", "" },
        { "a b c", "a c" },
        { "a b c d e", "b d" },
        { "a b c", "a x b y z c" },
        { "a b c", "c b a" },
        { "a b c d", "d a x c" },
        { "a b", "x y" },
        // An id listed twice keeps two rows, and loses one again.
        { "a b", "a b a" },
        { "a b a", "b a" },
        { "a a a", "a" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        CronTaskListModel model;
        model.setJobs(jobs(split(c.from)), now, english);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setJobs(jobs(split(c.to)), now, english);
        EXPECT_EQ(rowIds(model), split(c.to));
        EXPECT_EQ(resets.count(), 0);
        // The tasks themselves did not change: no row is announced as changed.
        EXPECT_EQ(changes.count(), 0);
        for (const CronTaskRow &row : model.rows())
            EXPECT_EQ(row.title, row.job.id + QStringLiteral(" name"));
    }
}

TEST(CronTaskListModel, AChangedTaskIsAnnouncedForItsRowAlone)
{
    CronTaskListModel model;
    model.setJobs(jobs(split("a b c")), now, english);
    QList<CronJob> next = jobs(split("a b c"));
    next[1].state.lastStatus = QStringLiteral("error");
    next[1].state.lastRunAtMs = now - 3 * 60'000;

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    model.setJobs(next, now, english);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), 1);
    // A time line appeared: the row's height may change.
    EXPECT_TRUE(changes[0][2].value<QList<int>>().contains(CronTaskListModel::LayoutRole));
    EXPECT_EQ(moves.count() + inserts.count() + removes.count(), 0);

    const CronTaskRow &row = model.rows()[1];
    EXPECT_EQ(row.statusWord, QStringLiteral("Failed"));
    EXPECT_EQ(row.statusSymbol, QStringLiteral("xmark.circle.fill"));
    EXPECT_EQ(row.tint, CronTaskRules::StatusTint::red);
    EXPECT_TRUE(row.retryHint);
    ASSERT_TRUE(row.time);
    EXPECT_EQ(row.time->text, QStringLiteral("Ran 3m ago"));
    EXPECT_EQ(model.data(model.index(1), Qt::AccessibleTextRole).toString(), QStringLiteral("b name, Failed"));
    EXPECT_EQ(model.data(model.index(1), Qt::AccessibleDescriptionRole).toString(),
        QStringLiteral("Ran 3m ago, Click to retry"));

    // A change that keeps the row's lines announces no new layout.
    next[1].state.lastRunAtMs = now - 5 * 60'000;
    model.setJobs(next, now, english);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_FALSE(changes[1][2].value<QList<int>>().contains(CronTaskListModel::LayoutRole));
    EXPECT_EQ(model.rows()[1].time->text, QStringLiteral("Ran 5m ago"));
}

TEST(CronTaskListModel, TimeLabelsAgeRowByRow)
{
    CronTaskListModel model;
    QList<CronJob> list = jobs(split("a b"));
    list[0].state.nextRunAtMs = now + 10 * 60'000;
    list[1].state.nextRunAtMs = now + 10 * 3'600'000;
    model.setJobs(list, now, english);
    EXPECT_EQ(model.rows()[0].time->text, QStringLiteral("Fires in 10m"));
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Thirty seconds on only the minutes move.
    model.refreshTimes(now + 60'000, english);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(model.rows()[0].time->text, QStringLiteral("Fires in 9m"));
    EXPECT_EQ(model.rows()[1].time->text, QStringLiteral("Fires in 10h"));
    EXPECT_EQ(model.rowOf(QStringLiteral("b")), 1);
    EXPECT_EQ(model.rowOf(QStringLiteral("z")), -1);
}
