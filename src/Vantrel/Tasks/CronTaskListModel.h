#pragma once
// The rows of the Tasks tab's list: one per listed task, in the tab's order, each with what its
// card shows (title, time and delivery labels, status word, tint and symbol, the retry hint)
// made once when the task changes, not on every paint.
//
// A new list is merged into the rows: rows of tasks that left are removed, new ones inserted,
// moved ones moved, and a row whose task changed is announced with dataChanged for that row
// alone. The view therefore keeps its scroll position and current row across refreshes.

#include "Vantrel/Connection/CronModels.h"
#include "Vantrel/Tasks/CronTaskRules.h"

#include <QAbstractListModel>
#include <QLocale>

#include <optional>

namespace vantrel {

struct CronTaskRow
{
    CronJob job;
    QString title;
    std::optional<CronTaskRules::TimeLabel> time;
    std::optional<QString> delivery;
    QString statusWord;
    QString statusSymbol;
    CronTaskRules::StatusTint tint = CronTaskRules::StatusTint::orange;
    bool retryHint = false;
};

class CronTaskListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Announced (with Qt::DisplayRole) when a row's height may have changed: its title, or
    // whether it has a time or delivery line.
    static constexpr int LayoutRole = Qt::UserRole + 1;

    explicit CronTaskListModel(QObject *parent = nullptr);

    // Merges `visible` (already filtered and sorted) into the rows.
    void setJobs(const QList<CronJob> &visible, qint64 nowMs, const QLocale &locale);
    // Makes the time labels again (they age); rows whose label text changed are announced.
    void refreshTimes(qint64 nowMs, const QLocale &locale);

    const QList<CronTaskRow> &rows() const { return m_rows; }
    // The first row of the task, or -1.
    int rowOf(const QString &jobId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    static CronTaskRow makeRow(const CronJob &job, qint64 nowMs, const QLocale &locale);

private:
    void updateRow(int row, const CronJob &job, qint64 nowMs, const QLocale &locale);

    QList<CronTaskRow> m_rows;
};

} // namespace vantrel
