#pragma once
// The value records of the gateway connection's typed requests.

#include "VantrelProtocol/RecordCoding.h"

#include <QString>

#include <array>
#include <optional>

namespace vantrel {

// The delivery channel of an agent turn.
enum class GatewayAgentChannel {
    last,
    whatsapp,
    telegram,
    discord,
    googlechat,
    slack,
    signal,
    imessage,
    msteams,
    bluebubbles,
    webchat,
};

namespace GatewayAgentChannels {
const std::array<GatewayAgentChannel, 11> &allCases();
QString rawValue(GatewayAgentChannel channel);
// Free text to a channel: trimmed and lower-cased; anything unknown (or absent) is `last`.
GatewayAgentChannel fromRaw(const std::optional<QString> &raw);
} // namespace GatewayAgentChannels

// One agent turn; every caller supplies every field.
struct GatewayAgentInvocation
{
    QString message;
    QString sessionKey;
    std::optional<QString> thinking;
    bool deliver = false;
    std::optional<QString> to;
    GatewayAgentChannel channel = GatewayAgentChannel::last;
    std::optional<int> timeoutSeconds;
    QString idempotencyKey;
};

struct GatewayAgentResult
{
    bool ok = false;
    std::optional<QString> error;
};

// The signed-in account as chat messages name their sender.
struct ChatSenderAccount
{
    std::optional<QString> email;
    std::optional<QString> firstName;
    std::optional<QString> displayName;
};

// The "cron.status" answer.
struct CronSchedulerStatus
{
    bool enabled = false;
    QString storePath;
    qint64 jobs = 0;
    std::optional<qint64> nextWakeAtMs;
    VANTREL_RECORD(CronSchedulerStatus, VANTREL_FIELD("enabled", enabled), VANTREL_FIELD("storePath", storePath),
        VANTREL_FIELD("jobs", jobs), VANTREL_FIELD("nextWakeAtMs", nextWakeAtMs))
};

// The "skills.install" answer.
struct SkillInstallResult
{
    bool ok = false;
    QString message;
    std::optional<QString> stdout_;
    std::optional<QString> stderr_;
    std::optional<qint64> code;
    VANTREL_RECORD(SkillInstallResult, VANTREL_FIELD("ok", ok), VANTREL_FIELD("message", message),
        VANTREL_FIELD("stdout", stdout_), VANTREL_FIELD("stderr", stderr_), VANTREL_FIELD("code", code))
};

} // namespace vantrel
