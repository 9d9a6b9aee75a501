#include "DevGatewayCronHandlers.h"

#include "DevGateway.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <array>

namespace vantrel::devgateway::cron {

using protocol::AnyCodable;

namespace {

const AnyCodable *member(const AnyCodable::Object &object, const char *key)
{
    const auto it = object.find(QString::fromLatin1(key));
    return it == object.end() ? nullptr : &it->second;
}

const AnyCodable *param(const AnyCodable &params, const char *key)
{
    return params.isObject() ? params.find(QString::fromLatin1(key)) : nullptr;
}

QString text(const AnyCodable::Object &object, const char *key)
{
    const AnyCodable *value = member(object, key);
    return value && value->isString() ? value->asString() : QString();
}

std::optional<qint64> integer(const AnyCodable::Object &object, const char *key)
{
    const AnyCodable *value = member(object, key);
    if (value && value->isInteger())
        return value->asInteger();
    return std::nullopt;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::optional<qint64> parseAt(const QString &value)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    const QString trimmed = value.trimmed();
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

// ---- five-field cron expressions ----

struct CronField
{
    std::vector<bool> allowed;
    bool any = true; // "*" (matters for the day-of-month / day-of-week rule)
};

bool parseField(const QString &text, int low, int high, CronField &field)
{
    field.allowed.assign(std::size_t(high + 1), false);
    field.any = text == QLatin1String("*");
    for (const QString &part : text.split(QLatin1Char(','))) {
        QString range = part;
        int step = 1;
        if (const qsizetype slash = part.indexOf(QLatin1Char('/')); slash >= 0) {
            bool ok = false;
            step = part.mid(slash + 1).toInt(&ok);
            if (!ok || step <= 0)
                return false;
            range = part.left(slash);
        }
        int from = low;
        int to = high;
        if (range != QLatin1String("*")) {
            const QStringList bounds = range.split(QLatin1Char('-'));
            bool ok1 = false;
            bool ok2 = true;
            from = bounds.value(0).toInt(&ok1);
            to = bounds.size() == 2 ? bounds[1].toInt(&ok2) : (part.contains(QLatin1Char('/')) ? high : from);
            if (bounds.size() > 2 || !ok1 || !ok2 || from < low || to > high || from > to)
                return false;
        }
        for (int v = from; v <= to; v += step)
            field.allowed[std::size_t(v)] = true;
    }
    return true;
}

struct CronExpression
{
    CronField minute, hour, dayOfMonth, month, dayOfWeek;
};

std::optional<CronExpression> parseCron(const QString &expr)
{
    const QStringList fields = expr.simplified().split(QLatin1Char(' '));
    if (fields.size() != 5)
        return std::nullopt;
    CronExpression e;
    if (!parseField(fields[0], 0, 59, e.minute) || !parseField(fields[1], 0, 23, e.hour)
        || !parseField(fields[2], 1, 31, e.dayOfMonth) || !parseField(fields[3], 1, 12, e.month)
        || !parseField(fields[4], 0, 7, e.dayOfWeek))
        return std::nullopt;
    if (e.dayOfWeek.allowed[7])
        e.dayOfWeek.allowed[0] = true; // 7 is Sunday too
    return e;
}

bool dayMatches(const CronExpression &e, const QDate &date)
{
    const bool dom = e.dayOfMonth.allowed[std::size_t(date.day())];
    const bool dow = e.dayOfWeek.allowed[std::size_t(date.dayOfWeek() % 7)];
    if (e.dayOfMonth.any && e.dayOfWeek.any)
        return true;
    if (e.dayOfMonth.any)
        return dow;
    if (e.dayOfWeek.any)
        return dom;
    return dom || dow;
}

// ---- the job list ----

std::optional<std::size_t> jobIndex(const DevGatewayState &state, const QString &id)
{
    for (std::size_t i = 0; i < state.cronJobs.size(); ++i) {
        const AnyCodable *jobId = state.cronJobs[i].find(QStringLiteral("id"));
        if (jobId && jobId->isString() && jobId->asString() == id)
            return i;
    }
    return std::nullopt;
}

AnyCodable::Object jobState(const AnyCodable::Object &job)
{
    const AnyCodable *value = member(job, "state");
    return value && value->isObject() ? value->asObject() : AnyCodable::Object {};
}

void setOrRemove(AnyCodable::Object &object, const QString &key, const std::optional<AnyCodable> &value)
{
    if (value)
        object.insert_or_assign(key, *value);
    else
        object.erase(key);
}

// The next run of a job from `now`, as its schedule and run history give it.
std::optional<qint64> computeNextRun(const AnyCodable::Object &job, qint64 now)
{
    const AnyCodable *enabled = member(job, "enabled");
    if (enabled && enabled->isBool() && !enabled->asBool())
        return std::nullopt;
    const AnyCodable *scheduleValue = member(job, "schedule");
    if (!scheduleValue || !scheduleValue->isObject())
        return std::nullopt;
    const AnyCodable::Object &schedule = scheduleValue->asObject();
    const QString kind = text(schedule, "kind");
    if (kind == QLatin1String("at")) {
        if (integer(jobState(job), "lastRunAtMs"))
            return std::nullopt;
        if (const auto at = parseAt(text(schedule, "at")))
            return *at;
        return integer(schedule, "atMs");
    }
    if (kind == QLatin1String("every")) {
        const qint64 every = integer(schedule, "everyMs").value_or(0);
        if (every <= 0)
            return std::nullopt;
        const qint64 anchor = integer(schedule, "anchorMs").value_or(integer(job, "createdAtMs").value_or(now));
        if (now < anchor)
            return anchor;
        return anchor + ((now - anchor) / every + 1) * every;
    }
    if (kind == QLatin1String("cron"))
        return nextCronRun(text(schedule, "expr"), text(schedule, "tz"), now);
    return std::nullopt;
}

void push(DevGatewayState &state, AnyCodable::Object event)
{
    if (state.gateway)
        state.gateway->broadcastEvent(QStringLiteral("cron"), AnyCodable(std::move(event)));
}

void pushAction(DevGatewayState &state, const QString &id, const char *action)
{
    AnyCodable::Object event { { QStringLiteral("jobId"), id },
        { QStringLiteral("action"), QString::fromLatin1(action) } };
    if (const auto index = jobIndex(state, id))
        if (const auto next = integer(jobState(state.cronJobs[*index].asObject()), "nextRunAtMs"))
            event.emplace(QStringLiteral("nextRunAtMs"), *next);
    push(state, std::move(event));
}

void refreshNextRun(AnyCodable::Object &job, qint64 now)
{
    AnyCodable::Object st = jobState(job);
    const auto next = computeNextRun(job, now);
    setOrRemove(st, QStringLiteral("nextRunAtMs"), next ? std::optional<AnyCodable>(*next) : std::nullopt);
    job.insert_or_assign(QStringLiteral("state"), st);
}

void scheduleWake(DevGatewayState &state);

void finishRun(DevGatewayState &state, const QString &id, qint64 runAtMs)
{
    const auto index = jobIndex(state, id);
    if (!index)
        return;
    AnyCodable::Object job = state.cronJobs[*index].asObject();
    const qint64 now = nowMs();
    const bool failed = state.cronFailingJobs.count(id) > 0;
    const AnyCodable *payloadValue = member(job, "payload");
    const AnyCodable::Object payload
        = payloadValue && payloadValue->isObject() ? payloadValue->asObject() : AnyCodable::Object {};
    const QString kind = text(payload, "kind");
    const QString name = text(job, "name");
    std::optional<QString> summary;
    std::optional<QString> error;
    if (failed)
        error = QStringLiteral("Delivery failed: the webhook answered 502 Bad Gateway");
    else if (kind == QLatin1String("systemEvent"))
        summary = text(payload, "text");
    else
        summary
            = QStringLiteral("Finished \u201c%1\u201d: all done.").arg(name.isEmpty() ? QStringLiteral("task") : name);

    AnyCodable::Object st = jobState(job);
    st.erase(QStringLiteral("runningAtMs"));
    st.insert_or_assign(QStringLiteral("lastRunAtMs"), runAtMs);
    st.insert_or_assign(QStringLiteral("lastStatus"), failed ? QStringLiteral("error") : QStringLiteral("ok"));
    setOrRemove(st, QStringLiteral("lastError"), error ? std::optional<AnyCodable>(*error) : std::nullopt);
    st.insert_or_assign(QStringLiteral("lastDurationMs"), now - runAtMs);
    job.insert_or_assign(QStringLiteral("state"), st);

    const AnyCodable *scheduleValue = member(job, "schedule");
    const bool oneShot
        = scheduleValue && scheduleValue->isObject() && text(scheduleValue->asObject(), "kind") == QLatin1String("at");
    const AnyCodable *deleteAfter = member(job, "deleteAfterRun");
    const bool removeAfter = oneShot && !failed && deleteAfter && deleteAfter->isBool() && deleteAfter->asBool();
    if (oneShot && !removeAfter)
        job.insert_or_assign(QStringLiteral("enabled"), false);
    refreshNextRun(job, now);
    const auto next = integer(jobState(job), "nextRunAtMs");

    AnyCodable::Object entry { { QStringLiteral("ts"), now }, { QStringLiteral("jobId"), id },
        { QStringLiteral("action"), QStringLiteral("finished") },
        { QStringLiteral("status"), failed ? QStringLiteral("error") : QStringLiteral("ok") },
        { QStringLiteral("runAtMs"), runAtMs }, { QStringLiteral("durationMs"), now - runAtMs } };
    if (error)
        entry.emplace(QStringLiteral("error"), *error);
    if (summary)
        entry.emplace(QStringLiteral("summary"), *summary);
    if (next)
        entry.emplace(QStringLiteral("nextRunAtMs"), *next);
    state.cronRuns[id].push_back(AnyCodable(entry));

    if (removeAfter)
        state.cronJobs.erase(state.cronJobs.begin() + qsizetype(*index));
    else
        state.cronJobs[*index] = AnyCodable(job);
    push(state, entry);
    if (removeAfter)
        pushAction(state, id, "removed");
    scheduleWake(state);
}

void startRun(DevGatewayState &state, const QString &id)
{
    const auto index = jobIndex(state, id);
    if (!index)
        return;
    AnyCodable::Object job = state.cronJobs[*index].asObject();
    AnyCodable::Object st = jobState(job);
    if (st.count(QStringLiteral("runningAtMs")))
        return;
    const qint64 runAt = nowMs();
    st.insert_or_assign(QStringLiteral("runningAtMs"), runAt);
    job.insert_or_assign(QStringLiteral("state"), st);
    state.cronJobs[*index] = AnyCodable(job);
    push(state,
        { { QStringLiteral("jobId"), id }, { QStringLiteral("action"), QStringLiteral("started") },
            { QStringLiteral("runAtMs"), runAt } });
    if (!state.gateway) {
        finishRun(state, id, runAt);
        return;
    }
    DevGatewayState *shared = &state;
    QTimer::singleShot(
        std::max(0, state.cronRunDurationMs), state.gateway, [shared, id, runAt] { finishRun(*shared, id, runAt); });
}

void fireDue(DevGatewayState &state)
{
    const qint64 now = nowMs();
    QStringList due;
    for (const AnyCodable &value : state.cronJobs) {
        const AnyCodable::Object &job = value.asObject();
        const AnyCodable::Object st = jobState(job);
        const auto next = integer(st, "nextRunAtMs");
        const AnyCodable *enabled = member(job, "enabled");
        const bool on = !enabled || !enabled->isBool() || enabled->asBool();
        if (on && next && *next <= now && !st.count(QStringLiteral("runningAtMs")))
            due.append(text(job, "id"));
    }
    for (const QString &id : std::as_const(due))
        startRun(state, id);
}

std::optional<qint64> earliestNextRun(const DevGatewayState &state)
{
    std::optional<qint64> earliest;
    for (const AnyCodable &value : state.cronJobs) {
        const AnyCodable::Object &job = value.asObject();
        const AnyCodable *enabled = member(job, "enabled");
        if (enabled && enabled->isBool() && !enabled->asBool())
            continue;
        const AnyCodable::Object st = jobState(job);
        if (st.count(QStringLiteral("runningAtMs")))
            continue;
        if (const auto next = integer(st, "nextRunAtMs"); next && (!earliest || *next < *earliest))
            earliest = next;
    }
    return earliest;
}

void scheduleWake(DevGatewayState &state)
{
    const quint64 generation = ++state.cronWakeGeneration;
    if (!state.gateway || !state.cronEnabled)
        return;
    const auto earliest = earliestNextRun(state);
    if (!earliest)
        return;
    // Long waits are cut into minutes, so a clock change is noticed.
    const qint64 delay = std::clamp<qint64>(*earliest - nowMs(), 0, 60000);
    DevGatewayState *shared = &state;
    QTimer::singleShot(int(delay), state.gateway, [shared, generation] {
        if (shared->cronWakeGeneration != generation)
            return;
        fireDue(*shared);
        scheduleWake(*shared);
    });
}

protocol::ErrorShape invalid(const QString &message)
{
    return devGatewayError(QStringLiteral("INVALID_REQUEST"), message);
}

DevGatewayReply unknownJob()
{
    return devGatewayError(QStringLiteral("NOT_FOUND"), QStringLiteral("unknown cron job"));
}

} // namespace

std::optional<qint64> nextCronRun(const QString &expr, const QString &tz, qint64 afterMs)
{
    const auto e = parseCron(expr);
    if (!e)
        return std::nullopt;
    const QTimeZone zone = tz.trimmed().isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(tz.trimmed().toUtf8());
    if (!zone.isValid())
        return std::nullopt;
    QDateTime t = QDateTime::fromMSecsSinceEpoch(afterMs, zone);
    t = QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()), zone).addSecs(60);
    // Four years of days is enough for any expression that matches at all (29 February).
    for (int guard = 0; guard < 200000; ++guard) {
        const QDate date = t.date();
        if (!e->month.allowed[std::size_t(date.month())]) {
            t = QDateTime(QDate(date.year(), date.month(), 1).addMonths(1), QTime(0, 0), zone);
            continue;
        }
        if (!dayMatches(*e, date)) {
            t = QDateTime(date.addDays(1), QTime(0, 0), zone);
            continue;
        }
        const QTime time = t.time();
        if (!e->hour.allowed[std::size_t(time.hour())]) {
            t = time.hour() == 23 ? QDateTime(date.addDays(1), QTime(0, 0), zone)
                                  : QDateTime(date, QTime(time.hour() + 1, 0), zone);
            continue;
        }
        if (!e->minute.allowed[std::size_t(time.minute())]) {
            t = t.addSecs(60);
            continue;
        }
        if (t.toMSecsSinceEpoch() > afterMs)
            return t.toMSecsSinceEpoch();
        t = t.addSecs(60);
    }
    return std::nullopt;
}

std::optional<QString> validateJob(const AnyCodable::Object &job)
{
    const AnyCodable *name = member(job, "name");
    if (!name || !name->isString())
        return QStringLiteral("invalid cron job: \"name\" must be a string");
    for (const char *key : { "enabled", "deleteAfterRun" }) {
        const AnyCodable *value = member(job, key);
        if (value && !value->isNull() && !value->isBool())
            return QStringLiteral("invalid cron job: \"%1\" must be a boolean").arg(QString::fromLatin1(key));
    }
    for (const char *key : { "description", "agentId" }) {
        const AnyCodable *value = member(job, key);
        if (value && !value->isNull() && !value->isString())
            return QStringLiteral("invalid cron job: \"%1\" must be a string").arg(QString::fromLatin1(key));
    }
    const AnyCodable *scheduleValue = member(job, "schedule");
    if (!scheduleValue || !scheduleValue->isObject())
        return QStringLiteral("invalid cron job: \"schedule\" is required");
    const AnyCodable::Object &schedule = scheduleValue->asObject();
    const QString kind = text(schedule, "kind");
    if (kind == QLatin1String("at")) {
        if (!parseAt(text(schedule, "at")) && !integer(schedule, "atMs"))
            return QStringLiteral("invalid cron job: schedule.at is not an ISO 8601 date-time with a zone");
    } else if (kind == QLatin1String("every")) {
        if (integer(schedule, "everyMs").value_or(0) <= 0)
            return QStringLiteral("invalid cron job: schedule.everyMs must be a positive integer");
    } else if (kind == QLatin1String("cron")) {
        if (!parseCron(text(schedule, "expr")))
            return QStringLiteral("invalid cron job: schedule.expr is not a five-field cron expression");
        const QString tz = text(schedule, "tz").trimmed();
        if (!tz.isEmpty() && !QTimeZone(tz.toUtf8()).isValid())
            return QStringLiteral("invalid cron job: unknown time zone \"%1\"").arg(tz);
    } else {
        return QStringLiteral("invalid cron job: unknown schedule kind \"%1\"").arg(kind);
    }
    const QString target = text(job, "sessionTarget");
    if (target.trimmed().isEmpty())
        return QStringLiteral("invalid cron job: \"sessionTarget\" is required");
    const QString wake = text(job, "wakeMode");
    if (wake != QLatin1String("now") && wake != QLatin1String("next-heartbeat"))
        return QStringLiteral("invalid cron job: \"wakeMode\" must be \"now\" or \"next-heartbeat\"");
    const AnyCodable *payloadValue = member(job, "payload");
    if (!payloadValue || !payloadValue->isObject())
        return QStringLiteral("invalid cron job: \"payload\" is required");
    const AnyCodable::Object &payload = payloadValue->asObject();
    const QString payloadKind = text(payload, "kind");
    if (payloadKind == QLatin1String("systemEvent")) {
        if (text(payload, "text").trimmed().isEmpty())
            return QStringLiteral("invalid cron job: payload.text is required");
    } else if (payloadKind == QLatin1String("agentTurn")) {
        if (text(payload, "message").trimmed().isEmpty())
            return QStringLiteral("invalid cron job: payload.message is required");
    } else {
        return QStringLiteral("invalid cron job: unknown payload kind \"%1\"").arg(payloadKind);
    }
    if ((target == QLatin1String("main")) != (payloadKind == QLatin1String("systemEvent")))
        return QStringLiteral("invalid cron job: main-session jobs take system events, other sessions agent turns");
    if (const AnyCodable *delivery = member(job, "delivery"); delivery && !delivery->isNull()) {
        if (!delivery->isObject())
            return QStringLiteral("invalid cron job: \"delivery\" must be an object");
        const QString mode = text(delivery->asObject(), "mode");
        if (mode != QLatin1String("none") && mode != QLatin1String("announce") && mode != QLatin1String("webhook"))
            return QStringLiteral("invalid cron job: unknown delivery mode \"%1\"").arg(mode);
    }
    return std::nullopt;
}

DevGatewayReply cronStatus(DevGatewayState &state, const AnyCodable &)
{
    AnyCodable::Object status { { QStringLiteral("enabled"), state.cronEnabled },
        { QStringLiteral("storePath"), state.configPath + QStringLiteral(".cron.json") },
        { QStringLiteral("jobs"), qint64(state.cronJobs.size()) } };
    if (state.cronEnabled)
        if (const auto next = earliestNextRun(state))
            status.emplace(QStringLiteral("nextWakeAtMs"), *next);
    return AnyCodable(std::move(status));
}

DevGatewayReply cronList(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *include = param(params, "includeDisabled");
    const bool includeDisabled = include && include->isBool() && include->asBool();
    AnyCodable::Array jobs;
    for (const AnyCodable &job : state.cronJobs) {
        const AnyCodable *enabled = job.find(QStringLiteral("enabled"));
        if (includeDisabled || !enabled || !enabled->isBool() || enabled->asBool())
            jobs.push_back(job);
    }
    return AnyCodable(AnyCodable::Object { { QStringLiteral("jobs"), std::move(jobs) } });
}

DevGatewayReply cronRuns(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *id = param(params, "id");
    if (!id || !id->isString())
        return invalid(QStringLiteral("cron.runs needs \"id\""));
    if (!jobIndex(state, id->asString()) && !state.cronRuns.count(id->asString()))
        return unknownJob();
    AnyCodable::Array entries = state.cronRuns[id->asString()];
    if (const AnyCodable *limit = param(params, "limit"); limit && limit->isInteger() && limit->asInteger() >= 0)
        while (entries.size() > std::size_t(limit->asInteger()))
            entries.erase(entries.begin());
    return AnyCodable(AnyCodable::Object { { QStringLiteral("entries"), std::move(entries) } });
}

DevGatewayReply cronAdd(DevGatewayState &state, const AnyCodable &params)
{
    if (!params.isObject())
        return invalid(QStringLiteral("cron.add needs an object"));
    AnyCodable::Object job = params.asObject();
    job.erase(QStringLiteral("state"));
    if (const auto problem = validateJob(job))
        return invalid(*problem);
    const qint64 now = nowMs();
    QString id;
    do
        id = QStringLiteral("job-%1").arg(state.nextCronJob++);
    while (jobIndex(state, id));
    job[QStringLiteral("id")] = id;
    job.emplace(QStringLiteral("enabled"), true);
    for (const char *key : { "agentId", "delivery", "description", "deleteAfterRun" })
        if (const AnyCodable *value = member(job, key); value && value->isNull())
            job.erase(QString::fromLatin1(key));
    job[QStringLiteral("createdAtMs")] = now;
    job[QStringLiteral("updatedAtMs")] = now;
    job[QStringLiteral("state")] = AnyCodable::Object {};
    refreshNextRun(job, now);
    state.cronJobs.push_back(AnyCodable(job));
    pushAction(state, id, "added");
    scheduleWake(state);
    return AnyCodable(job);
}

DevGatewayReply cronUpdate(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *id = param(params, "id");
    if (!id || !id->isString())
        return invalid(QStringLiteral("cron.update needs \"id\""));
    const auto index = jobIndex(state, id->asString());
    if (!index)
        return unknownJob();
    const AnyCodable *patch = param(params, "patch");
    if (!patch || !patch->isObject())
        return invalid(QStringLiteral("cron.update needs \"patch\""));
    AnyCodable::Object updated = state.cronJobs[*index].asObject();
    for (const auto &[key, value] : patch->asObject()) {
        if (key == QLatin1String("id") || key == QLatin1String("state") || key == QLatin1String("createdAtMs"))
            continue;
        if (value.isNull())
            updated.erase(key); // null clears an optional field
        else
            updated[key] = value;
    }
    if (const auto problem = validateJob(updated))
        return invalid(*problem);
    const qint64 now = nowMs();
    updated[QStringLiteral("updatedAtMs")] = now;
    if (!jobState(updated).count(QStringLiteral("runningAtMs")))
        refreshNextRun(updated, now);
    state.cronJobs[*index] = AnyCodable(updated);
    pushAction(state, id->asString(), "updated");
    scheduleWake(state);
    return AnyCodable(updated);
}

DevGatewayReply cronRemove(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *id = param(params, "id");
    if (!id || !id->isString())
        return invalid(QStringLiteral("cron.remove needs \"id\""));
    const auto index = jobIndex(state, id->asString());
    if (!index)
        return unknownJob();
    state.cronJobs.erase(state.cronJobs.begin() + qsizetype(*index));
    pushAction(state, id->asString(), "removed");
    scheduleWake(state);
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true }, { QStringLiteral("removed"), true } });
}

DevGatewayReply cronRun(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *id = param(params, "id");
    if (!id || !id->isString())
        return invalid(QStringLiteral("cron.run needs \"id\""));
    const auto index = jobIndex(state, id->asString());
    if (!index)
        return unknownJob();
    const AnyCodable *mode = param(params, "mode");
    const bool force = mode && mode->isString() && mode->asString() == QLatin1String("force");
    const auto next = integer(jobState(state.cronJobs[*index].asObject()), "nextRunAtMs");
    const bool ran = force || (next && *next <= nowMs());
    if (ran)
        startRun(state, id->asString());
    return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true }, { QStringLiteral("ran"), ran } });
}

void setSchedulerEnabled(DevGatewayState &state, bool enabled)
{
    state.cronEnabled = enabled;
    scheduleWake(state);
}

void seedJobs(DevGatewayState &state)
{
    const qint64 now = nowMs();
    const qint64 minute = 60000;
    const auto add = [&state, now](AnyCodable::Object job, AnyCodable::Object st, bool failing = false) {
        const QString id = job[QStringLiteral("id")].asString();
        job.emplace(QStringLiteral("enabled"), true);
        job.emplace(QStringLiteral("createdAtMs"), now - 3 * 86400000LL);
        job.emplace(QStringLiteral("updatedAtMs"), now - 86400000LL);
        job[QStringLiteral("state")] = st;
        if (!st.count(QStringLiteral("nextRunAtMs")))
            refreshNextRun(job, now);
        state.cronJobs.push_back(AnyCodable(job));
        if (failing)
            state.cronFailingJobs.insert(id);
        if (const auto last = integer(st, "lastRunAtMs")) {
            AnyCodable::Object entry { { QStringLiteral("ts"), *last + 1200 }, { QStringLiteral("jobId"), id },
                { QStringLiteral("action"), QStringLiteral("finished") },
                { QStringLiteral("status"), st[QStringLiteral("lastStatus")] }, { QStringLiteral("runAtMs"), *last },
                { QStringLiteral("durationMs"), qint64(1200) } };
            if (const QString error = text(st, "lastError"); !error.isEmpty())
                entry.emplace(QStringLiteral("error"), error);
            state.cronRuns[id].push_back(AnyCodable(entry));
        }
    };
    const auto systemEvent = [](const char *value) {
        return AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("systemEvent") },
            { QStringLiteral("text"), QString::fromUtf8(value) } };
    };
    const auto agentTurn = [](const char *value) {
        return AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("agentTurn") },
            { QStringLiteral("message"), QString::fromUtf8(value) } };
    };
    const auto every = [](qint64 ms, qint64 anchor) {
        return AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("every") },
            { QStringLiteral("everyMs"), ms }, { QStringLiteral("anchorMs"), anchor } };
    };
    const auto cronSchedule = [](const char *expr, const char *tz) {
        AnyCodable::Object s { { QStringLiteral("kind"), QStringLiteral("cron") },
            { QStringLiteral("expr"), QString::fromLatin1(expr) } };
        if (tz)
            s.emplace(QStringLiteral("tz"), QString::fromLatin1(tz));
        return s;
    };
    const auto announce = [](const char *channel) {
        return AnyCodable::Object { { QStringLiteral("mode"), QStringLiteral("announce") },
            { QStringLiteral("channel"), QString::fromLatin1(channel) } };
    };

    // A reminder into the main session every two minutes: notices while `make run` runs.
    add({ { QStringLiteral("id"), QStringLiteral("stretch-break") },
            { QStringLiteral("name"), QStringLiteral("Stretch break") },
            { QStringLiteral("schedule"), every(2 * minute, now - 30000) },
            { QStringLiteral("sessionTarget"), QStringLiteral("main") },
            { QStringLiteral("wakeMode"), QStringLiteral("now") },
            { QStringLiteral("payload"), systemEvent("Time to stand up and stretch for a minute.") } },
        { { QStringLiteral("lastRunAtMs"), now - 30000 }, { QStringLiteral("lastStatus"), QStringLiteral("ok") } });
    // An isolated agent turn on weekday mornings, announced on Telegram.
    add({ { QStringLiteral("id"), QStringLiteral("morning-briefing") },
            { QStringLiteral("name"), QStringLiteral("Morning briefing") },
            { QStringLiteral("description"), QStringLiteral("Weather, calendar and the overnight inbox.") },
            { QStringLiteral("schedule"), cronSchedule("0 8 * * 1-5", "Europe/Berlin") },
            { QStringLiteral("sessionTarget"), QStringLiteral("isolated") },
            { QStringLiteral("wakeMode"), QStringLiteral("next-heartbeat") },
            { QStringLiteral("payload"), agentTurn("Summarise today's calendar, the weather and urgent mail.") },
            { QStringLiteral("delivery"), announce("telegram") } },
        {});
    // A one-shot reminder in three days that deletes itself.
    AnyCodable::Object rent { { QStringLiteral("id"), QStringLiteral("pay-rent") },
        { QStringLiteral("name"), QStringLiteral("Pay the rent") }, { QStringLiteral("deleteAfterRun"), true },
        { QStringLiteral("schedule"),
            AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("at") },
                { QStringLiteral("at"),
                    QDateTime::fromSecsSinceEpoch((now + 3 * 86400000LL) / 1000, Qt::UTC).toString(Qt::ISODate) } } },
        { QStringLiteral("sessionTarget"), QStringLiteral("main") },
        { QStringLiteral("wakeMode"), QStringLiteral("now") },
        { QStringLiteral("payload"), systemEvent("Transfer the rent before the first of the month.") } };
    add(rent, {});
    // Fails on every run: its webhook answers 502.
    add({ { QStringLiteral("id"), QStringLiteral("weekly-report") },
            { QStringLiteral("name"), QStringLiteral("Weekly report") },
            { QStringLiteral("schedule"), every(3 * minute, now - 2 * minute) },
            { QStringLiteral("sessionTarget"), QStringLiteral("session:agent:main:reports") },
            { QStringLiteral("wakeMode"), QStringLiteral("now") },
            { QStringLiteral("payload"), agentTurn("Write the weekly status report from this week's notes.") },
            { QStringLiteral("delivery"),
                AnyCodable::Object { { QStringLiteral("mode"), QStringLiteral("webhook") },
                    { QStringLiteral("to"), QStringLiteral("https://hooks.example.net/reports") } } } },
        { { QStringLiteral("lastRunAtMs"), now - 2 * minute },
            { QStringLiteral("lastStatus"), QStringLiteral("error") },
            { QStringLiteral("lastError"), QStringLiteral("Delivery failed: the webhook answered 502 Bad Gateway") },
            { QStringLiteral("lastDurationMs"), qint64(2300) } },
        true);
    // Skipped last time (the agent was busy); every 90 minutes.
    add({ { QStringLiteral("id"), QStringLiteral("water-plants") },
            { QStringLiteral("name"), QStringLiteral("Water the plants") },
            { QStringLiteral("schedule"), every(90 * minute, now - 50 * minute) },
            { QStringLiteral("sessionTarget"), QStringLiteral("current") },
            { QStringLiteral("wakeMode"), QStringLiteral("now") },
            { QStringLiteral("payload"), agentTurn("Remind me to water the plants on the balcony.") },
            { QStringLiteral("delivery"), announce("whatsapp") } },
        { { QStringLiteral("lastRunAtMs"), now - 50 * minute },
            { QStringLiteral("lastStatus"), QStringLiteral("skipped") } });
    // Paused: not listed in the Tasks tab.
    AnyCodable::Object paused { { QStringLiteral("id"), QStringLiteral("newsletter-digest") },
        { QStringLiteral("name"), QStringLiteral("Newsletter digest") }, { QStringLiteral("enabled"), false },
        { QStringLiteral("schedule"), cronSchedule("30 18 * * 0", nullptr) },
        { QStringLiteral("sessionTarget"), QStringLiteral("isolated") },
        { QStringLiteral("wakeMode"), QStringLiteral("now") },
        { QStringLiteral("payload"), agentTurn("Digest this week's newsletters into five bullet points.") },
        { QStringLiteral("delivery"), AnyCodable::Object { { QStringLiteral("mode"), QStringLiteral("none") } } } };
    add(paused, {});
    scheduleWake(state);
}

} // namespace vantrel::devgateway::cron
