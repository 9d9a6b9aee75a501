#include "Vantrel/Tasks/CronJobEditorForm.h"

#include "Vantrel/Support/TextSupport.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vantrel {

using protocol::AnyCodable;

QString CronJobEditorForm::rawValue(ScheduleKind kind)
{
    switch (kind) {
    case ScheduleKind::at:
        return QStringLiteral("at");
    case ScheduleKind::every:
        return QStringLiteral("every");
    case ScheduleKind::cron:
        return QStringLiteral("cron");
    }
    return {};
}

QString CronJobEditorForm::rawValue(PayloadKind kind)
{
    return kind == PayloadKind::systemEvent ? QStringLiteral("systemEvent") : QStringLiteral("agentTurn");
}

QString CronJobEditorForm::rawValue(DeliveryChoice choice)
{
    return choice == DeliveryChoice::announce ? QStringLiteral("announce") : QStringLiteral("none");
}

std::optional<CronJobEditorForm::ScheduleKind> CronJobEditorForm::scheduleKindFromRaw(const QString &raw)
{
    for (ScheduleKind kind : { ScheduleKind::at, ScheduleKind::every, ScheduleKind::cron })
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

std::optional<CronJobEditorForm::PayloadKind> CronJobEditorForm::payloadKindFromRaw(const QString &raw)
{
    for (PayloadKind kind : { PayloadKind::systemEvent, PayloadKind::agentTurn })
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

std::optional<CronJobEditorForm::DeliveryChoice> CronJobEditorForm::deliveryChoiceFromRaw(const QString &raw)
{
    for (DeliveryChoice choice : { DeliveryChoice::announce, DeliveryChoice::none })
        if (rawValue(choice) == raw)
            return choice;
    return std::nullopt;
}

QString CronJobEditorForm::nameRequiredMessage()
{
    return QStringLiteral("Name is required.");
}
QString CronJobEditorForm::invalidEveryMessage()
{
    return QStringLiteral("Invalid every duration (use 10m, 1h, 1d).");
}
QString CronJobEditorForm::cronExpressionRequiredMessage()
{
    return QStringLiteral("Cron expression is required.");
}
QString CronJobEditorForm::mainNeedsSystemEventMessage()
{
    return QStringLiteral("Main session jobs require systemEvent payloads (switch Session target to isolated).");
}
QString CronJobEditorForm::isolatedNeedsAgentTurnMessage()
{
    return QStringLiteral("Isolated jobs require agentTurn payloads.");
}
QString CronJobEditorForm::systemEventTextRequiredMessage()
{
    return QStringLiteral("System event text is required.");
}
QString CronJobEditorForm::agentMessageRequiredMessage()
{
    return QStringLiteral("Agent message is required.");
}

CronJobEditorForm::CronJobEditorForm(std::optional<CronJob> job, const QDateTime &now)
    : atDate(now.addSecs(300))
    , m_job(std::move(job))
{
}

void CronJobEditorForm::hydrateFromJob()
{
    if (!m_job)
        return;
    const CronJob &job = *m_job;
    name = job.name;
    description = job.description.value_or(QString());
    agentId = job.agentId.value_or(QString());
    enabled = job.enabled;
    deleteAfterRun = job.deleteAfterRun.value_or(false);

    const auto known = protocol::enumFromRaw<CronSessionTarget>(job.sessionTargetRaw);
    if (known) {
        sessionTarget = *known;
        preservedSessionTargetRaw.reset();
    } else {
        sessionTarget = CronSessionTarget::isolated;
        if (job.sessionTargetRaw.startsWith(QLatin1String("session:")))
            preservedSessionTargetRaw = job.sessionTargetRaw;
        else
            preservedSessionTargetRaw.reset();
    }
    wakeMode = job.wakeMode;

    if (const auto *at = job.schedule.at()) {
        scheduleKind = ScheduleKind::at;
        if (const auto instant = CronSchedule::parseAtDate(at->at))
            atDate = *instant;
        else
            m_atUnreadable = true;
    } else if (const auto *every = job.schedule.every()) {
        scheduleKind = ScheduleKind::every;
        everyText = DurationFormattingSupport::conciseDuration(every->everyMs);
        m_hydratedEveryText = everyText;
        m_hydratedEveryMs = every->everyMs;
    } else if (const auto *cron = job.schedule.cron()) {
        scheduleKind = ScheduleKind::cron;
        cronExpr = cron->expr;
        cronTz = cron->tz.value_or(QString());
    }

    if (const auto *event = job.payload.systemEvent()) {
        payloadKind = PayloadKind::systemEvent;
        systemEventText = event->text;
    } else if (const auto *turn = job.payload.agentTurn()) {
        payloadKind = PayloadKind::agentTurn;
        agentMessage = turn->message;
        thinking = turn->thinking.value_or(QString());
        timeoutSeconds = turn->timeoutSeconds ? QString::number(*turn->timeoutSeconds) : QString();
    }

    m_hydratedEffectiveTarget = effectiveSessionTargetRaw();
    if (job.delivery) {
        deliveryMode
            = job.delivery->mode == CronDeliveryMode::announce ? DeliveryChoice::announce : DeliveryChoice::none;
        const QString trimmed = job.delivery->channel.value_or(QString()).trimmed();
        channel = trimmed.isEmpty() ? QStringLiteral("last") : trimmed;
        to = job.delivery->to.value_or(QString());
        bestEffortDeliver = job.delivery->bestEffort.value_or(false);
    } else if (m_hydratedEffectiveTarget != QLatin1String("main")) {
        deliveryMode = DeliveryChoice::announce;
    }
}

void CronJobEditorForm::changeSessionTarget(CronSessionTarget value)
{
    const CronSessionTarget old = sessionTarget;
    sessionTarget = value;
    if (old != value)
        preservedSessionTargetRaw.reset();
    if (value == CronSessionTarget::isolated || value == CronSessionTarget::current)
        payloadKind = PayloadKind::agentTurn;
    else if (value == CronSessionTarget::main && payloadKind == PayloadKind::agentTurn)
        payloadKind = PayloadKind::systemEvent;
}

void CronJobEditorForm::changePayloadKind(PayloadKind value)
{
    payloadKind = value;
    if (value == PayloadKind::agentTurn && sessionTarget == CronSessionTarget::main)
        changeSessionTarget(CronSessionTarget::isolated);
}

void CronJobEditorForm::changeAtDate(const QDateTime &value)
{
    atDate = value;
    m_atDateChanged = true;
}

QString CronJobEditorForm::effectiveSessionTargetRaw() const
{
    if (sessionTarget == CronSessionTarget::isolated && preservedSessionTargetRaw) {
        const QString trimmed = preservedSessionTargetRaw->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return protocol::rawValue(sessionTarget);
}

QStringList CronJobEditorForm::channelOptions(const QStringList &gatewayChannels) const
{
    QStringList options { QStringLiteral("last") };
    options += gatewayChannels;
    const QString trimmed = channel.trimmed();
    if (!trimmed.isEmpty() && !options.contains(trimmed))
        options.append(trimmed);
    options.removeDuplicates();
    return options;
}

std::optional<qint64> CronJobEditorForm::parseDurationMs(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)(ms|s|m|h|d)$"), QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    double value = match.captured(1).toDouble(&ok);
    if (!ok)
        value = 0;
    if (!std::isfinite(value) || value <= 0)
        return std::nullopt;
    const QString unit = match.captured(2).toLower();
    double factor = 1;
    if (unit == QLatin1String("s"))
        factor = 1000;
    else if (unit == QLatin1String("m"))
        factor = 60000;
    else if (unit == QLatin1String("h"))
        factor = 3600000;
    else if (unit == QLatin1String("d"))
        factor = 86400000;
    const double product = std::floor(value * factor);
    // 2^63 is the first value a signed 64-bit count cannot hold: refused rather than clamped.
    if (!std::isfinite(product) || product >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(product);
}

std::optional<AnyCodable::Object> CronJobEditorForm::buildSchedule(QString *error) const
{
    switch (scheduleKind) {
    case ScheduleKind::at:
        return AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("at") },
            { QStringLiteral("at"), CronSchedule::formatAtDate(atDate) } };
    case ScheduleKind::every: {
        std::optional<qint64> ms;
        if (m_hydratedEveryText && everyText == *m_hydratedEveryText)
            ms = m_hydratedEveryMs; // the job's own interval, not the rounded text shown for it
        else
            ms = parseDurationMs(everyText);
        if (!ms || *ms <= 0) {
            *error = invalidEveryMessage();
            return std::nullopt;
        }
        return AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("every") },
            { QStringLiteral("everyMs"), *ms } };
    }
    case ScheduleKind::cron: {
        const QString expr = cronExpr.trimmed();
        if (expr.isEmpty()) {
            *error = cronExpressionRequiredMessage();
            return std::nullopt;
        }
        AnyCodable::Object schedule { { QStringLiteral("kind"), QStringLiteral("cron") },
            { QStringLiteral("expr"), expr } };
        if (const QString tz = cronTz.trimmed(); !tz.isEmpty())
            schedule.emplace(QStringLiteral("tz"), tz);
        return schedule;
    }
    }
    return std::nullopt;
}

AnyCodable::Object CronJobEditorForm::buildSelectedPayload() const
{
    if (effectiveSessionTargetRaw() != QLatin1String("main") || payloadKind == PayloadKind::agentTurn)
        return buildAgentTurnPayload();
    return { { QStringLiteral("kind"), QStringLiteral("systemEvent") },
        { QStringLiteral("text"), systemEventText.trimmed() } };
}

AnyCodable::Object CronJobEditorForm::buildAgentTurnPayload() const
{
    AnyCodable::Object payload { { QStringLiteral("kind"), QStringLiteral("agentTurn") },
        { QStringLiteral("message"), agentMessage.trimmed() } };
    if (const QString level = thinking.trimmed(); !level.isEmpty())
        payload.emplace(QStringLiteral("thinking"), level);
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!timeoutSeconds.isEmpty() && whole.match(timeoutSeconds).hasMatch()) {
        bool ok = false;
        const qint64 seconds = timeoutSeconds.toLongLong(&ok);
        if (ok && seconds > 0)
            payload.emplace(QStringLiteral("timeoutSeconds"), seconds);
    }
    return payload;
}

AnyCodable::Object CronJobEditorForm::buildDelivery() const
{
    if (deliveryMode == DeliveryChoice::none)
        return { { QStringLiteral("mode"), QStringLiteral("none") } };
    const QString trimmedChannel = channel.trimmed();
    AnyCodable::Object delivery { { QStringLiteral("mode"), QStringLiteral("announce") },
        { QStringLiteral("channel"), trimmedChannel.isEmpty() ? QStringLiteral("last") : trimmedChannel } };
    if (const QString recipient = to.trimmed(); !recipient.isEmpty())
        delivery.emplace(QStringLiteral("to"), recipient);
    if (bestEffortDeliver)
        delivery.emplace(QStringLiteral("bestEffort"), true);
    else if (m_job && m_job->delivery && m_job->delivery->bestEffort.value_or(false))
        delivery.emplace(QStringLiteral("bestEffort"), false);
    return delivery;
}

void CronJobEditorForm::applyDeleteAfterRun(AnyCodable::Object &payload) const
{
    if (scheduleKind == ScheduleKind::at)
        payload.insert_or_assign(QStringLiteral("deleteAfterRun"), deleteAfterRun);
    else if (m_job && m_job->deleteAfterRun)
        payload.insert_or_assign(QStringLiteral("deleteAfterRun"), false);
}

bool CronJobEditorForm::sendsDelivery() const
{
    // A new job always states its delivery; an edit only when the user changed a delivery
    // control, or moved a main-session job (which showed none) to another target.
    return !m_job || m_deliveryChanged || m_hydratedEffectiveTarget == QLatin1String("main");
}

bool CronJobEditorForm::sendsSchedule() const
{
    return !(m_job && scheduleKind == ScheduleKind::at && m_atUnreadable && !m_atDateChanged);
}

CronJobEditorForm::Result CronJobEditorForm::buildPayload() const
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        return { std::nullopt, nameRequiredMessage() };
    const QString trimmedDescription = description.trimmed();
    const QString trimmedAgentId = agentId.trimmed();
    QString error;
    const auto schedule = buildSchedule(&error);
    if (!schedule)
        return { std::nullopt, error };
    const AnyCodable::Object selected = buildSelectedPayload();
    const QString target = effectiveSessionTargetRaw();
    const auto kindIt = selected.find(QStringLiteral("kind"));
    const QString kind = kindIt != selected.end() && kindIt->second.isString() ? kindIt->second.asString() : QString();
    if (target == QLatin1String("main") && kind == QLatin1String("agentTurn"))
        return { std::nullopt, mainNeedsSystemEventMessage() };
    if (target != QLatin1String("main") && kind == QLatin1String("systemEvent"))
        return { std::nullopt, isolatedNeedsAgentTurnMessage() };
    const auto textOf = [&selected](const char *key) {
        const auto it = selected.find(QString::fromLatin1(key));
        return it != selected.end() && it->second.isString() ? it->second.asString() : QString();
    };
    if (kind == QLatin1String("systemEvent") && textOf("text").isEmpty())
        return { std::nullopt, systemEventTextRequiredMessage() };
    if (kind == QLatin1String("agentTurn") && textOf("message").isEmpty())
        return { std::nullopt, agentMessageRequiredMessage() };

    AnyCodable::Object payload { { QStringLiteral("name"), trimmedName }, { QStringLiteral("enabled"), enabled },
        { QStringLiteral("sessionTarget"), target }, { QStringLiteral("wakeMode"), protocol::rawValue(wakeMode) },
        { QStringLiteral("payload"), selected } };
    if (sendsSchedule())
        payload.emplace(QStringLiteral("schedule"), *schedule);
    applyDeleteAfterRun(payload);
    if (!trimmedDescription.isEmpty())
        payload.emplace(QStringLiteral("description"), trimmedDescription);
    if (!trimmedAgentId.isEmpty())
        payload.emplace(QStringLiteral("agentId"), trimmedAgentId);
    else if (m_job && m_job->agentId)
        payload.emplace(QStringLiteral("agentId"), AnyCodable()); // clears it on the gateway
    if (target != QLatin1String("main") && sendsDelivery())
        payload.emplace(QStringLiteral("delivery"), buildDelivery());
    return { payload, {} };
}

} // namespace vantrel
