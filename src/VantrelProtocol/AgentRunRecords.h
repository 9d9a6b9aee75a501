#pragma once
// Agent turns, outbound messages and polls, agent identity, run waits and wake requests.

#include "RecordCoding.h"
#include "TimeoutLimit.h"

namespace vantrel::protocol {

// Payload of the "agent" event.
struct AgentEvent
{
    QString runid;
    qint64 seq = 0;
    QString stream;
    qint64 ts = 0;
    AnyCodable::Object data;
    VANTREL_RECORD(AgentEvent, VANTREL_FIELD("runId", runid), VANTREL_FIELD("seq", seq),
        VANTREL_FIELD("stream", stream), VANTREL_FIELD("ts", ts), VANTREL_FIELD("data", data))
};

struct SendParams
{
    QString to;
    std::optional<QString> message;
    std::optional<QString> mediaurl;
    std::optional<QList<QString>> mediaurls;
    std::optional<bool> gifplayback;
    std::optional<QString> channel;
    std::optional<QString> accountid;
    std::optional<QString> agentid;
    std::optional<QString> threadid;
    std::optional<QString> sessionkey;
    QString idempotencykey;
    VANTREL_RECORD(SendParams, VANTREL_FIELD("to", to), VANTREL_FIELD("message", message),
        VANTREL_FIELD("mediaUrl", mediaurl), VANTREL_FIELD("mediaUrls", mediaurls),
        VANTREL_FIELD("gifPlayback", gifplayback), VANTREL_FIELD("channel", channel),
        VANTREL_FIELD("accountId", accountid), VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("threadId", threadid),
        VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("idempotencyKey", idempotencykey))
};

struct PollParams
{
    QString to;
    QString question;
    QList<QString> options;
    std::optional<qint64> maxselections;
    std::optional<qint64> durationseconds;
    std::optional<qint64> durationhours;
    std::optional<bool> silent;
    std::optional<bool> isanonymous;
    std::optional<QString> threadid;
    std::optional<QString> channel;
    std::optional<QString> accountid;
    QString idempotencykey;
    VANTREL_RECORD(PollParams, VANTREL_FIELD("to", to), VANTREL_FIELD("question", question),
        VANTREL_FIELD("options", options), VANTREL_FIELD("maxSelections", maxselections),
        VANTREL_FIELD("durationSeconds", durationseconds), VANTREL_FIELD("durationHours", durationhours),
        VANTREL_FIELD("silent", silent), VANTREL_FIELD("isAnonymous", isanonymous), VANTREL_FIELD("threadId", threadid),
        VANTREL_FIELD("channel", channel), VANTREL_FIELD("accountId", accountid),
        VANTREL_FIELD("idempotencyKey", idempotencykey))
};

// Parameters of "agent", one agent turn.
struct AgentParams
{
    QString message;
    std::optional<QString> agentid;
    std::optional<QString> to;
    std::optional<QString> replyto;
    std::optional<QString> sessionid;
    std::optional<QString> sessionkey;
    std::optional<QString> thinking;
    std::optional<bool> deliver;
    std::optional<QList<AnyCodable>> attachments;
    std::optional<QString> channel;
    std::optional<QString> replychannel;
    std::optional<QString> accountid;
    std::optional<QString> replyaccountid;
    std::optional<QString> threadid;
    std::optional<QString> groupid;
    std::optional<QString> groupchannel;
    std::optional<QString> groupspace;
    std::optional<qint64> timeout; // seconds
    std::optional<bool> besteffortdeliver;
    std::optional<QString> lane;
    std::optional<QString> extrasystemprompt;
    std::optional<QList<AnyCodable::Object>> internalevents;
    std::optional<AnyCodable::Object> inputprovenance;
    QString idempotencykey;
    std::optional<QString> label;
    VANTREL_RECORD(AgentParams, VANTREL_FIELD("message", message), VANTREL_FIELD("agentId", agentid),
        VANTREL_FIELD("to", to), VANTREL_FIELD("replyTo", replyto), VANTREL_FIELD("sessionId", sessionid),
        VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("thinking", thinking), VANTREL_FIELD("deliver", deliver),
        VANTREL_FIELD("attachments", attachments), VANTREL_FIELD("channel", channel),
        VANTREL_FIELD("replyChannel", replychannel), VANTREL_FIELD("accountId", accountid),
        VANTREL_FIELD("replyAccountId", replyaccountid), VANTREL_FIELD("threadId", threadid),
        VANTREL_FIELD("groupId", groupid), VANTREL_FIELD("groupChannel", groupchannel),
        VANTREL_FIELD("groupSpace", groupspace), VANTREL_FIELD("timeout", timeout),
        VANTREL_FIELD("bestEffortDeliver", besteffortdeliver), VANTREL_FIELD("lane", lane),
        VANTREL_FIELD("extraSystemPrompt", extrasystemprompt), VANTREL_FIELD("internalEvents", internalevents),
        VANTREL_FIELD("inputProvenance", inputprovenance), VANTREL_FIELD("idempotencyKey", idempotencykey),
        VANTREL_FIELD("label", label))
};

struct AgentIdentityParams
{
    std::optional<QString> agentid;
    std::optional<QString> sessionkey;
    VANTREL_RECORD(AgentIdentityParams, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("sessionKey", sessionkey))
};

struct AgentIdentityResult
{
    QString agentid;
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<QString> emoji;
    VANTREL_RECORD(AgentIdentityResult, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("name", name),
        VANTREL_FIELD("avatar", avatar), VANTREL_FIELD("emoji", emoji))
};

struct AgentWaitParams
{
    QString runid;
    std::optional<qint64> timeoutms;
    VANTREL_RECORD(AgentWaitParams, VANTREL_FIELD("runId", runid), VANTREL_FIELD("timeoutMs", timeoutms))
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

struct WakeParams
{
    AnyCodable mode;
    QString text;
    VANTREL_RECORD(WakeParams, VANTREL_FIELD("mode", mode), VANTREL_FIELD("text", text))
};

} // namespace vantrel::protocol
