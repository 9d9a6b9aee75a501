#pragma once
// What the Tasks tab and its cards show, without widgets: which tasks are listed and in which
// order, which of the three content states shows, and each card's status, title, time and
// delivery texts.

#include "Vantrel/Connection/CronModels.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace vantrel::CronTaskRules {

// The enabled tasks by next run, soonest first; a task without one counts as the latest. The
// sort is stable: equal keys keep the store's order.
QList<CronJob> visibleJobs(const QList<CronJob> &jobs);

enum class ContentState { loading, list, empty };
ContentState contentState(const QList<CronJob> &jobs, bool isLoadingJobs);

enum class StatusTint { green, red, orange };
// By the last status lower-cased: "ok" green, "error" red, anything else (or none) orange.
StatusTint statusTint(const std::optional<QString> &lastStatus);
// "checkmark.circle.fill", "xmark.circle.fill" or "clock.fill", chosen like the tint.
QString statusSymbol(const std::optional<QString> &lastStatus);
// "Done", "Failed", "Skipped" or "Pending".
QString statusWord(const std::optional<QString> &lastStatus);
// No last status, or one that is neither "ok" nor "error" exactly.
bool isPending(const CronJob &job);
// The last status is exactly "error".
bool showsRetryHint(const CronJob &job);

// The display name, unless it is empty or the task's id: then the first 80 characters of the
// payload's text.
QString taskTitle(const CronJob &job);

// "Fires in 5m", "Ran 3h ago", "Fires just now"; beyond 47 hours the date and time in the
// locale's short forms.
QString friendlyTimeLabel(qint64 instantMs, const QString &prefix, qint64 nowMs, const QLocale &locale);

struct TimeLabel
{
    QString symbol; // "clock" or "checkmark.circle"
    QString text;
};
// The next run while pending, else the last run, else nothing.
std::optional<TimeLabel> timeLabel(const CronJob &job, qint64 nowMs, const QLocale &locale);

// The channel of an announce delivery with a channel, each word capitalised ("Telegram").
std::optional<QString> deliveryLabel(const CronJob &job);

// The conversation "View conversation" opens; nothing when there is none or its key is empty.
std::optional<QString> conversationKey(const CronJob &job);

} // namespace vantrel::CronTaskRules
