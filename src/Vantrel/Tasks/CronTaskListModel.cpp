#include "Vantrel/Tasks/CronTaskListModel.h"

#include <QSet>

namespace vantrel {

namespace {

bool sameTime(const std::optional<CronTaskRules::TimeLabel> &a, const std::optional<CronTaskRules::TimeLabel> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->symbol == b->symbol && a->text == b->text);
}

// Whether the row's height may differ: the title wraps, and the line of time and delivery is
// there or not.
bool sameLayout(const CronTaskRow &a, const CronTaskRow &b)
{
    return a.title == b.title && (a.time || a.delivery) == (b.time || b.delivery);
}

} // namespace

CronTaskListModel::CronTaskListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

CronTaskRow CronTaskListModel::makeRow(const CronJob &job, qint64 nowMs, const QLocale &locale)
{
    CronTaskRow row;
    row.job = job;
    row.title = CronTaskRules::taskTitle(job);
    row.time = CronTaskRules::timeLabel(job, nowMs, locale);
    row.delivery = CronTaskRules::deliveryLabel(job);
    row.statusWord = CronTaskRules::statusWord(job.state.lastStatus);
    row.statusSymbol = CronTaskRules::statusSymbol(job.state.lastStatus);
    row.tint = CronTaskRules::statusTint(job.state.lastStatus);
    row.retryHint = CronTaskRules::showsRetryHint(job);
    return row;
}

void CronTaskListModel::setJobs(const QList<CronJob> &visible, qint64 nowMs, const QLocale &locale)
{
    if (m_rows.isEmpty()) {
        if (visible.isEmpty())
            return;
        beginInsertRows({}, 0, int(visible.size()) - 1);
        m_rows.reserve(visible.size());
        for (const CronJob &job : visible)
            m_rows.append(makeRow(job, nowMs, locale));
        endInsertRows();
        return;
    }

    // Rows of tasks no longer listed go, a run of neighbours at a time.
    QSet<QString> wanted;
    wanted.reserve(visible.size());
    for (const CronJob &job : visible)
        wanted.insert(job.id);
    for (int last = int(m_rows.size()) - 1; last >= 0;) {
        if (wanted.contains(std::as_const(m_rows)[last].job.id)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !wanted.contains(std::as_const(m_rows)[first - 1].job.id))
            --first;
        beginRemoveRows({}, first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    QSet<QString> present;
    present.reserve(m_rows.size());
    for (const CronTaskRow &row : std::as_const(m_rows))
        present.insert(row.job.id);

    // Then the list is walked in its new order: a row already in place is updated, one further
    // down is moved up, and a run of new tasks is inserted at once.
    for (int i = 0; i < visible.size();) {
        const CronJob &job = visible[i];
        if (i < m_rows.size() && std::as_const(m_rows)[i].job.id == job.id) {
            updateRow(i, job, nowMs, locale);
            ++i;
            continue;
        }
        int from = -1;
        if (present.contains(job.id)) {
            for (int j = i + 1; j < m_rows.size(); ++j) {
                if (std::as_const(m_rows)[j].job.id == job.id) {
                    from = j;
                    break;
                }
            }
        }
        if (from >= 0) {
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
            updateRow(i, job, nowMs, locale);
            ++i;
            continue;
        }
        // New tasks (or a second row of an id the gateway listed twice).
        int end = i + 1;
        while (end < visible.size() && !present.contains(visible[end].id))
            ++end;
        beginInsertRows({}, i, end - 1);
        for (int k = i; k < end; ++k)
            m_rows.insert(k, makeRow(visible[k], nowMs, locale));
        endInsertRows();
        i = end;
    }
    // What is left past the list (rows of an id listed twice before) goes.
    if (m_rows.size() > visible.size()) {
        beginRemoveRows({}, int(visible.size()), int(m_rows.size()) - 1);
        m_rows.remove(visible.size(), m_rows.size() - visible.size());
        endRemoveRows();
    }
}

void CronTaskListModel::updateRow(int row, const CronJob &job, qint64 nowMs, const QLocale &locale)
{
    if (std::as_const(m_rows)[row].job == job)
        return;
    CronTaskRow next = makeRow(job, nowMs, locale);
    const bool layout = !sameLayout(std::as_const(m_rows)[row], next);
    m_rows[row] = std::move(next);
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at,
        layout ? QList<int> { Qt::DisplayRole, LayoutRole }
               : QList<int> { Qt::DisplayRole, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole });
}

void CronTaskListModel::refreshTimes(qint64 nowMs, const QLocale &locale)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        auto time = CronTaskRules::timeLabel(std::as_const(m_rows)[i].job, nowMs, locale);
        if (sameTime(time, std::as_const(m_rows)[i].time))
            continue;
        m_rows[i].time = std::move(time);
        const QModelIndex at = index(i);
        Q_EMIT dataChanged(at, at, { Qt::AccessibleDescriptionRole });
    }
}

int CronTaskListModel::rowOf(const QString &jobId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].job.id == jobId)
            return i;
    return -1;
}

int CronTaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CronTaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CronTaskRow &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    // What a screen reader says for the card: its title and status, then its time and channel.
    case Qt::AccessibleTextRole:
        return row.title + QStringLiteral(", ") + row.statusWord;
    case Qt::AccessibleDescriptionRole: {
        QStringList parts;
        if (row.time)
            parts.append(row.time->text);
        if (row.delivery)
            parts.append(*row.delivery);
        if (row.retryHint)
            parts.append(QStringLiteral("Click to retry"));
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

} // namespace vantrel
