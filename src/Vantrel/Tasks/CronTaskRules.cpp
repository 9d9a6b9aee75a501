#include "Vantrel/Tasks/CronTaskRules.h"

#include "VantrelKit/Text/GraphemeText.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::CronTaskRules {

QList<CronJob> visibleJobs(const QList<CronJob> &jobs)
{
    QList<CronJob> visible;
    for (const CronJob &job : jobs)
        if (job.enabled)
            visible.append(job);
    std::stable_sort(visible.begin(), visible.end(), [](const CronJob &a, const CronJob &b) {
        return a.state.nextRunAtMs.value_or(std::numeric_limits<qint64>::max())
            < b.state.nextRunAtMs.value_or(std::numeric_limits<qint64>::max());
    });
    return visible;
}

ContentState contentState(const QList<CronJob> &jobs, bool isLoadingJobs)
{
    const bool anyVisible = std::any_of(jobs.begin(), jobs.end(), [](const CronJob &job) { return job.enabled; });
    if (anyVisible || isLoadingJobs) {
        if (isLoadingJobs && jobs.isEmpty())
            return ContentState::loading;
        return ContentState::list;
    }
    return ContentState::empty;
}

namespace {

QString statusKey(const std::optional<QString> &lastStatus)
{
    return lastStatus.value_or(QString()).toLower();
}

} // namespace

StatusTint statusTint(const std::optional<QString> &lastStatus)
{
    const QString key = statusKey(lastStatus);
    if (key == QLatin1String("ok"))
        return StatusTint::green;
    if (key == QLatin1String("error"))
        return StatusTint::red;
    return StatusTint::orange;
}

QString statusSymbol(const std::optional<QString> &lastStatus)
{
    switch (statusTint(lastStatus)) {
    case StatusTint::green:
        return QStringLiteral("checkmark.circle.fill");
    case StatusTint::red:
        return QStringLiteral("xmark.circle.fill");
    case StatusTint::orange:
        break;
    }
    return QStringLiteral("clock.fill");
}

QString statusWord(const std::optional<QString> &lastStatus)
{
    if (!lastStatus)
        return QStringLiteral("Pending");
    const QString key = lastStatus->toLower();
    if (key == QLatin1String("ok"))
        return QStringLiteral("Done");
    if (key == QLatin1String("error"))
        return QStringLiteral("Failed");
    if (key == QLatin1String("skipped"))
        return QStringLiteral("Skipped");
    return QStringLiteral("Pending");
}

bool isPending(const CronJob &job)
{
    const auto &status = job.state.lastStatus;
    return !status || (*status != QLatin1String("ok") && *status != QLatin1String("error"));
}

bool showsRetryHint(const CronJob &job)
{
    return job.state.lastStatus == QStringLiteral("error");
}

QString taskTitle(const CronJob &job)
{
    const QString name = job.displayName();
    if (!name.isEmpty() && name != job.id)
        return name;
    // The first 80 user-perceived characters (grapheme clusters) of the payload's text.
    return GraphemeText::prefix(job.payload.text(), 80);
}

namespace {

qint64 roundHalfAway(double value)
{
    return qint64(std::round(value));
}

} // namespace

QString friendlyTimeLabel(qint64 instantMs, const QString &prefix, qint64 nowMs, const QLocale &locale)
{
    const double d = double(instantMs - nowMs) / 1000.0;
    const double a = std::fabs(d);
    if (a < 60)
        return prefix + QStringLiteral(" just now");
    const qint64 m = roundHalfAway(a / 60.0);
    if (m <= 59)
        return d > 0 ? prefix + QStringLiteral(" in %1m").arg(m) : prefix + QStringLiteral(" %1m ago").arg(m);
    const qint64 h = roundHalfAway(double(m) / 60.0);
    if (h > 47) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(instantMs).toLocalTime();
        return prefix + QLatin1Char(' ') + locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
            + locale.toString(when.time(), QLocale::ShortFormat);
    }
    return d > 0 ? prefix + QStringLiteral(" in %1h").arg(h) : prefix + QStringLiteral(" %1h ago").arg(h);
}

std::optional<TimeLabel> timeLabel(const CronJob &job, qint64 nowMs, const QLocale &locale)
{
    if (isPending(job) && job.state.nextRunAtMs)
        return TimeLabel { QStringLiteral("clock"),
            friendlyTimeLabel(*job.state.nextRunAtMs, QStringLiteral("Fires"), nowMs, locale) };
    if (job.state.lastRunAtMs)
        return TimeLabel { QStringLiteral("checkmark.circle"),
            friendlyTimeLabel(*job.state.lastRunAtMs, QStringLiteral("Ran"), nowMs, locale) };
    return std::nullopt;
}

std::optional<QString> deliveryLabel(const CronJob &job)
{
    if (!job.delivery || job.delivery->mode != CronDeliveryMode::announce || !job.delivery->channel
        || job.delivery->channel->isEmpty())
        return std::nullopt;
    QString text = job.delivery->channel->toLower();
    bool startOfWord = true;
    for (QChar &c : text) {
        if (c.isLetterOrNumber()) {
            if (startOfWord)
                c = c.toUpper();
            startOfWord = false;
        } else {
            startOfWord = true;
        }
    }
    return text;
}

std::optional<QString> conversationKey(const CronJob &job)
{
    auto key = job.transcriptSessionKey();
    if (!key || key->isEmpty())
        return std::nullopt;
    return key;
}

} // namespace vantrel::CronTaskRules
