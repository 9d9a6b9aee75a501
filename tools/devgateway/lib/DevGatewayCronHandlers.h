#pragma once
// The gateway scheduler: "cron.status", "cron.list", "cron.runs", "cron.add", "cron.update",
// "cron.remove" and "cron.run". Entries of the one handler table (DevGatewayHandlers.cpp).
//
// A small in-memory scheduler: each job carries its state (next run, last run, last status,
// last error, last duration) computed from its "at", "every" or five-field cron schedule. A
// due job (or one run by "cron.run") pushes a "cron" event "started", then, cronRunDurationMs
// later, "finished" with its status, summary or error and next run; add, update and remove
// push "added", "updated" and "removed". Jobs in cronFailingJobs fail. While the scheduler is
// disabled (cronEnabled false) nothing fires on its own. An invalid job is refused.

#include "DevGatewayHandlers.h"

#include <QDateTime>

namespace vantrel::devgateway::cron {

DevGatewayReply cronStatus(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply cronList(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply cronRuns(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply cronAdd(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply cronUpdate(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply cronRemove(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply cronRun(DevGatewayState &state, const protocol::AnyCodable &params);

// Why a job cannot be stored, or nothing when it can.
std::optional<QString> validateJob(const protocol::AnyCodable::Object &job);

// The next run of a five-field cron expression strictly after `after`, in the time zone
// `tz` (empty: local time); nothing for an expression that does not parse or never matches.
std::optional<qint64> nextCronRun(const QString &expr, const QString &tz, qint64 afterMs);

// Jobs of every schedule and payload kind, one paused, one failing, one skipped, with run
// histories: what `make run` shows.
void seedJobs(DevGatewayState &state);

// Switches the scheduler on or off (as its configuration would).
void setSchedulerEnabled(DevGatewayState &state, bool enabled);

} // namespace vantrel::devgateway::cron
