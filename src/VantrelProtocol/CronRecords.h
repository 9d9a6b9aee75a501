#pragma once
// The gateway scheduler's jobs and run history. Schedule, target, wake mode, payload,
// delivery and alert stay free JSON values. Distinct from the app's own job records.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct CronJob
{
    QString id;
    std::optional<QString> agentid;
    std::optional<QString> sessionkey;
    QString name;
    std::optional<QString> description;
    bool enabled = false;
    std::optional<bool> deleteafterrun;
    qint64 createdatms = 0;
    qint64 updatedatms = 0;
    AnyCodable schedule;
    AnyCodable sessiontarget;
    AnyCodable wakemode;
    AnyCodable payload;
    std::optional<AnyCodable> delivery;
    std::optional<AnyCodable> failurealert;
    AnyCodable::Object state;
    VANTREL_RECORD(CronJob, VANTREL_FIELD("id", id), VANTREL_FIELD("agentId", agentid),
        VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("name", name), VANTREL_FIELD("description", description),
        VANTREL_FIELD("enabled", enabled), VANTREL_FIELD("deleteAfterRun", deleteafterrun),
        VANTREL_FIELD("createdAtMs", createdatms), VANTREL_FIELD("updatedAtMs", updatedatms),
        VANTREL_FIELD("schedule", schedule), VANTREL_FIELD("sessionTarget", sessiontarget),
        VANTREL_FIELD("wakeMode", wakemode), VANTREL_FIELD("payload", payload), VANTREL_FIELD("delivery", delivery),
        VANTREL_FIELD("failureAlert", failurealert), VANTREL_FIELD("state", state))
};

struct CronListParams
{
    std::optional<bool> includedisabled;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    std::optional<QString> query;
    std::optional<AnyCodable> enabled;
    std::optional<AnyCodable> sortby;
    std::optional<AnyCodable> sortdir;
    VANTREL_RECORD(CronListParams, VANTREL_FIELD("includeDisabled", includedisabled), VANTREL_FIELD("limit", limit),
        VANTREL_FIELD("offset", offset), VANTREL_FIELD("query", query), VANTREL_FIELD("enabled", enabled),
        VANTREL_FIELD("sortBy", sortby), VANTREL_FIELD("sortDir", sortdir))
};

struct CronStatusParams
{
    VANTREL_EMPTY_RECORD(CronStatusParams)
};

struct CronAddParams
{
    QString name;
    std::optional<AnyCodable> agentid;
    std::optional<AnyCodable> sessionkey;
    std::optional<QString> description;
    std::optional<bool> enabled;
    std::optional<bool> deleteafterrun;
    AnyCodable schedule;
    AnyCodable sessiontarget;
    AnyCodable wakemode;
    AnyCodable payload;
    std::optional<AnyCodable> delivery;
    std::optional<AnyCodable> failurealert;
    VANTREL_RECORD(CronAddParams, VANTREL_FIELD("name", name), VANTREL_FIELD("agentId", agentid),
        VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("description", description),
        VANTREL_FIELD("enabled", enabled), VANTREL_FIELD("deleteAfterRun", deleteafterrun),
        VANTREL_FIELD("schedule", schedule), VANTREL_FIELD("sessionTarget", sessiontarget),
        VANTREL_FIELD("wakeMode", wakemode), VANTREL_FIELD("payload", payload), VANTREL_FIELD("delivery", delivery),
        VANTREL_FIELD("failureAlert", failurealert))
};

struct CronRunsParams
{
    std::optional<AnyCodable> scope;
    std::optional<QString> id;
    std::optional<QString> jobid;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    std::optional<QList<AnyCodable>> statuses;
    std::optional<AnyCodable> status;
    std::optional<QList<AnyCodable>> deliverystatuses;
    std::optional<AnyCodable> deliverystatus;
    std::optional<QString> query;
    std::optional<AnyCodable> sortdir;
    VANTREL_RECORD(CronRunsParams, VANTREL_FIELD("scope", scope), VANTREL_FIELD("id", id),
        VANTREL_FIELD("jobId", jobid), VANTREL_FIELD("limit", limit), VANTREL_FIELD("offset", offset),
        VANTREL_FIELD("statuses", statuses), VANTREL_FIELD("status", status),
        VANTREL_FIELD("deliveryStatuses", deliverystatuses), VANTREL_FIELD("deliveryStatus", deliverystatus),
        VANTREL_FIELD("query", query), VANTREL_FIELD("sortDir", sortdir))
};

struct CronRunLogEntry
{
    qint64 ts = 0;
    QString jobid;
    QString action;
    std::optional<AnyCodable> status;
    std::optional<QString> error;
    std::optional<QString> summary;
    std::optional<bool> delivered;
    std::optional<AnyCodable> deliverystatus;
    std::optional<QString> deliveryerror;
    std::optional<QString> sessionid;
    std::optional<QString> sessionkey;
    std::optional<qint64> runatms;
    std::optional<qint64> durationms;
    std::optional<qint64> nextrunatms;
    std::optional<QString> model;
    std::optional<QString> provider;
    std::optional<AnyCodable::Object> usage;
    std::optional<QString> jobname;
    VANTREL_RECORD(CronRunLogEntry, VANTREL_FIELD("ts", ts), VANTREL_FIELD("jobId", jobid),
        VANTREL_FIELD("action", action), VANTREL_FIELD("status", status), VANTREL_FIELD("error", error),
        VANTREL_FIELD("summary", summary), VANTREL_FIELD("delivered", delivered),
        VANTREL_FIELD("deliveryStatus", deliverystatus), VANTREL_FIELD("deliveryError", deliveryerror),
        VANTREL_FIELD("sessionId", sessionid), VANTREL_FIELD("sessionKey", sessionkey),
        VANTREL_FIELD("runAtMs", runatms), VANTREL_FIELD("durationMs", durationms),
        VANTREL_FIELD("nextRunAtMs", nextrunatms), VANTREL_FIELD("model", model), VANTREL_FIELD("provider", provider),
        VANTREL_FIELD("usage", usage), VANTREL_FIELD("jobName", jobname))
};

} // namespace vantrel::protocol
