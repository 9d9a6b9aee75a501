#pragma once
// The app's picture of the gateway scheduler: a job with its schedule, payload, delivery and
// run state, one line of a job's run log, and the pushed "cron" event.
//
// Read strictly (one ill-typed value fails the record); the list readers of the connection drop
// elements that fail. An "at" schedule takes its text as received, or builds it from "atMs"
// when the text is missing or blank; an agent turn reads its channel from the older "provider"
// key when "channel" is absent. Encoding never writes "atMs" or "provider".

#include "VantrelProtocol/RecordCoding.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace vantrel {

enum class CronSessionTarget { main, isolated, current };
enum class CronWakeMode { now, nextHeartbeat };
enum class CronDeliveryMode { none, announce, webhook };

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::CronSessionTarget, { vantrel::CronSessionTarget::main, "main" },
    { vantrel::CronSessionTarget::isolated, "isolated" }, { vantrel::CronSessionTarget::current, "current" })
VANTREL_STRING_ENUM(vantrel::CronWakeMode, { vantrel::CronWakeMode::now, "now" },
    { vantrel::CronWakeMode::nextHeartbeat, "next-heartbeat" })
VANTREL_STRING_ENUM(vantrel::CronDeliveryMode, { vantrel::CronDeliveryMode::none, "none" },
    { vantrel::CronDeliveryMode::announce, "announce" }, { vantrel::CronDeliveryMode::webhook, "webhook" })

namespace vantrel {

struct CronSchedule
{
    struct At
    {
        QString at; // as received; read with parseAtDate()
        friend bool operator==(const At &, const At &) = default;
    };
    struct Every
    {
        qint64 everyMs = 0;
        std::optional<qint64> anchorMs;
        friend bool operator==(const Every &, const Every &) = default;
    };
    struct Cron
    {
        QString expr;
        std::optional<QString> tz;
        friend bool operator==(const Cron &, const Cron &) = default;
    };
    std::variant<At, Every, Cron> value;

    const At *at() const { return std::get_if<At>(&value); }
    const Every *every() const { return std::get_if<Every>(&value); }
    const Cron *cron() const { return std::get_if<Cron>(&value); }

    // The instant of an "at" text: an internet date-time with a zone ("Z" or "+01:00"), with
    // or without a fraction of a second, white space around it ignored. Anything else (a date
    // alone, no seconds, no zone) gives nothing.
    static std::optional<QDateTime> parseAtDate(const QString &text);
    // The UTC text of an instant with whole seconds (the fraction is dropped): 2025-03-01T08:00:00Z.
    static QString formatAtDate(const QDateTime &instant);

    friend bool operator==(const CronSchedule &, const CronSchedule &) = default;
};

struct CronPayload
{
    struct SystemEvent
    {
        QString text;
        friend bool operator==(const SystemEvent &, const SystemEvent &) = default;
    };
    struct AgentTurn
    {
        QString message;
        std::optional<QString> thinking;
        std::optional<qint64> timeoutSeconds;
        std::optional<bool> deliver;
        std::optional<QString> channel;
        std::optional<QString> to;
        std::optional<bool> bestEffortDeliver;
        friend bool operator==(const AgentTurn &, const AgentTurn &) = default;
    };
    std::variant<SystemEvent, AgentTurn> value;

    const SystemEvent *systemEvent() const { return std::get_if<SystemEvent>(&value); }
    const AgentTurn *agentTurn() const { return std::get_if<AgentTurn>(&value); }
    // The event text or the agent message.
    QString text() const;

    friend bool operator==(const CronPayload &, const CronPayload &) = default;
};

struct CronDelivery
{
    CronDeliveryMode mode = CronDeliveryMode::none;
    std::optional<QString> channel;
    std::optional<QString> to;
    std::optional<bool> bestEffort;
    VANTREL_RECORD(CronDelivery, VANTREL_FIELD("mode", mode), VANTREL_FIELD("channel", channel),
        VANTREL_FIELD("to", to), VANTREL_FIELD("bestEffort", bestEffort))
    friend bool operator==(const CronDelivery &, const CronDelivery &) = default;
};

struct CronJobState
{
    std::optional<qint64> nextRunAtMs;
    std::optional<qint64> runningAtMs;
    std::optional<qint64> lastRunAtMs;
    std::optional<QString> lastStatus;
    std::optional<QString> lastError;
    std::optional<qint64> lastDurationMs;
    VANTREL_RECORD(CronJobState, VANTREL_FIELD("nextRunAtMs", nextRunAtMs), VANTREL_FIELD("runningAtMs", runningAtMs),
        VANTREL_FIELD("lastRunAtMs", lastRunAtMs), VANTREL_FIELD("lastStatus", lastStatus),
        VANTREL_FIELD("lastError", lastError), VANTREL_FIELD("lastDurationMs", lastDurationMs))
    friend bool operator==(const CronJobState &, const CronJobState &) = default;
};

struct CronJob
{
    QString id;
    std::optional<QString> agentId;
    QString name;
    std::optional<QString> description;
    bool enabled = false;
    std::optional<bool> deleteAfterRun;
    qint64 createdAtMs = 0;
    qint64 updatedAtMs = 0;
    CronSchedule schedule;
    QString sessionTargetRaw; // any text, kept as received
    CronWakeMode wakeMode = CronWakeMode::now;
    CronPayload payload;
    std::optional<CronDelivery> delivery;
    CronJobState state;
    VANTREL_RECORD(CronJob, VANTREL_FIELD("id", id), VANTREL_FIELD("agentId", agentId), VANTREL_FIELD("name", name),
        VANTREL_FIELD("description", description), VANTREL_FIELD("enabled", enabled),
        VANTREL_FIELD("deleteAfterRun", deleteAfterRun), VANTREL_FIELD("createdAtMs", createdAtMs),
        VANTREL_FIELD("updatedAtMs", updatedAtMs), VANTREL_FIELD("schedule", schedule),
        VANTREL_FIELD("sessionTarget", sessionTargetRaw), VANTREL_FIELD("wakeMode", wakeMode),
        VANTREL_FIELD("payload", payload), VANTREL_FIELD("delivery", delivery), VANTREL_FIELD("state", state))
    friend bool operator==(const CronJob &, const CronJob &) = default;

    // The name without surrounding white space, or "Untitled job".
    QString displayName() const;
    // The session the job's runs write to: none for the main session, "cron:<id>" for the
    // isolated ones, the key after "session:" (possibly empty) for a named session.
    std::optional<QString> transcriptSessionKey() const;
};

struct CronRunLogEntry
{
    qint64 ts = 0;
    QString jobId;
    QString action;
    std::optional<QString> status;
    std::optional<QString> error;
    std::optional<QString> summary;
    std::optional<qint64> runAtMs;
    std::optional<qint64> durationMs;
    std::optional<qint64> nextRunAtMs;
    VANTREL_RECORD(CronRunLogEntry, VANTREL_FIELD("ts", ts), VANTREL_FIELD("jobId", jobId),
        VANTREL_FIELD("action", action), VANTREL_FIELD("status", status), VANTREL_FIELD("error", error),
        VANTREL_FIELD("summary", summary), VANTREL_FIELD("runAtMs", runAtMs), VANTREL_FIELD("durationMs", durationMs),
        VANTREL_FIELD("nextRunAtMs", nextRunAtMs))

    QString id() const { return jobId + QLatin1Char('-') + QString::number(ts); }
};

struct CronEvent
{
    QString jobId;
    QString action;
    std::optional<qint64> runAtMs;
    std::optional<qint64> durationMs;
    std::optional<QString> status;
    std::optional<QString> error;
    std::optional<QString> summary;
    std::optional<qint64> nextRunAtMs;
    VANTREL_RECORD(CronEvent, VANTREL_FIELD("jobId", jobId), VANTREL_FIELD("action", action),
        VANTREL_FIELD("runAtMs", runAtMs), VANTREL_FIELD("durationMs", durationMs), VANTREL_FIELD("status", status),
        VANTREL_FIELD("error", error), VANTREL_FIELD("summary", summary), VANTREL_FIELD("nextRunAtMs", nextRunAtMs))
};

} // namespace vantrel

// The two unions read and write themselves through the record coder's customisation point.
namespace vantrel::protocol::coding {

template<> struct Codec<vantrel::CronSchedule>
{
    static bool decode(const AnyCodable &in, vantrel::CronSchedule &out, const Context &ctx);
    static AnyCodable encode(const vantrel::CronSchedule &value);
};

template<> struct Codec<vantrel::CronPayload>
{
    static bool decode(const AnyCodable &in, vantrel::CronPayload &out, const Context &ctx);
    static AnyCodable encode(const vantrel::CronPayload &value);
};

} // namespace vantrel::protocol::coding
