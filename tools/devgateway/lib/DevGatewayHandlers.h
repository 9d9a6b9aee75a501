#pragma once
// The development gateway's methods: one table from method name to handler.
//
// To add a method, write one handler function in DevGatewayHandlers.cpp and add one entry to
// the table there. A handler runs on the gateway's thread, gets the shared state and the
// request's params, and returns either a payload or an error.

#include "VantrelProtocol/GatewayFrames.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <variant>

namespace vantrel::devgateway {

class DevGateway;

// A "chat.send" run that still streams; "chat.abort" marks it, its next step ends it.
struct DevGatewayChatRun
{
    QString sessionKey;
    QString partial; // the reply streamed so far
    bool aborted = false;
};

// One run of the scripted setup wizard (DevGatewayWizardHandlers.h): the step it waits for.
struct DevGatewayWizardRun
{
    int stepIndex = 0;
    QString mode;
};

// What handlers share: the in-memory configuration and the gateway (to push events).
struct DevGatewayState
{
    DevGateway *gateway = nullptr;
    protocol::AnyCodable::Object config;
    QString configPath;
    qint64 startedAtMs = 0;
    // The node role: what connected nodes reported, and the canvas capability in force.
    QList<protocol::AnyCodable> nodeInvokeResults;
    QList<protocol::AnyCodable> nodeEvents;
    QString canvasCapability;

    // What the app's typed requests read and write.
    QStringList voiceWakeTriggers { QStringLiteral("vantrel") };
    std::optional<protocol::AnyCodable::Object> talkMode;
    std::map<QString, protocol::AnyCodable::Array> chatHistories; // session key -> messages
    protocol::AnyCodable::Array cronJobs;
    std::map<QString, protocol::AnyCodable::Array> cronRuns; // job id -> run entries
    // The scheduler (DevGatewayCronHandlers.h): whether it fires jobs, the jobs that fail, how
    // long a run takes, the next job number and the generation of its wake-up timer.
    bool cronEnabled = true;
    std::set<QString> cronFailingJobs;
    int cronRunDurationMs = 1200;
    qint64 nextCronJob = 1;
    quint64 cronWakeGeneration = 0;
    QStringList pairingDecisions; // "<method> <requestId>"
    // Pairing requests that wait for a decision, and what was paired (DevGatewayPairingHandlers.h).
    protocol::AnyCodable::Array pendingNodePairs;
    protocol::AnyCodable::Array pendingDevicePairs;
    protocol::AnyCodable::Array pairedNodes;
    protocol::AnyCodable::Array pairedDevices;
    // Methods told to fail: how many more of their requests get an error.
    std::map<QString, int> failNext;
    // Methods answered as unknown, as a gateway older than them answers.
    std::set<QString> missingMethods;
    protocol::AnyCodable::Array systemEvents;
    std::optional<protocol::AnyCodable::Object> lastHeartbeat;
    // What "health" answers under "ok" (tests of an unhealthy gateway set it false), the
    // channels it reports and, when a test sets it, a whole answer of its own in place of the
    // report. The channels and the session count are those "channels.status" and
    // "sessions.list" answer with, so every view of them agrees, unless a test scripts the
    // channels (with their order and labels).
    bool healthOk = true;
    std::optional<protocol::AnyCodable::Object> healthChannels;
    protocol::AnyCodable::Array healthChannelOrder;
    protocol::AnyCodable::Object healthChannelLabels;
    std::optional<protocol::AnyCodable> healthAnswer;
    // The presence table, by instance id: every beacon ("system-event" with an "instanceId")
    // and every node login lands here; "system-presence" lists it unless a test scripts the
    // answer (null: an empty body).
    std::map<QString, protocol::AnyCodable::Object> presence;
    std::optional<protocol::AnyCodable> presenceAnswer;
    protocol::AnyCodable::Object sessionDefaults { { QStringLiteral("mainSessionKey"),
                                                       QStringLiteral("agent:main:main") },
        { QStringLiteral("mainKey"), QStringLiteral("main") },
        { QStringLiteral("defaultAgentId"), QStringLiteral("main") } };
    std::map<QString, protocol::AnyCodable> lastParams; // method -> params of its last request
    // What "models.list" offers, in order, and what "sessions.patch" set per session key.
    protocol::AnyCodable::Array models = defaultModels();
    std::map<QString, protocol::AnyCodable::Object> sessionPatches;
    // Provider usage, the daily cost account and the node list the status menu reads; each is
    // seeded with realistic data on first use unless a test set it first.
    std::optional<protocol::AnyCodable::Object> usageStatus;
    std::optional<protocol::AnyCodable::Object> usageCost;
    std::optional<protocol::AnyCodable::Array> nodes;
    qint64 nextRun = 1;
    // The messaging channels (DevGatewayChannelsHandlers.h): whether WhatsApp is linked, a QR
    // login waiting for its scan, how long the scan takes (-1: never scanned), and whether the
    // Telegram token also comes from the gateway's environment.
    bool whatsappLinked = false;
    bool whatsappLoginPending = false;
    int whatsappScanDelayMs = 4000;
    bool telegramEnvToken = false;
    // Scripted channel states: a status object that replaces the computed one of a known
    // channel, or adds a channel of another id (listed after the known ones, without labels).
    std::map<QString, protocol::AnyCodable::Object> channelStatusOverrides;
    // Exec approvals: the answers "exec.approval.resolve" received, and the skills report
    // "skills.status" gives (DevGatewaySkillsHandlers.h: a realistic one unless a test set its
    // own; updates and installs change it), how long an install takes, and the install
    // options whose install fails.
    QList<protocol::AnyCodable> execApprovalResolutions;
    std::optional<protocol::AnyCodable::Object> skillsStatus;
    int skillsInstallDelayMs = 0;
    QSet<QString> failingInstallIds { QStringLiteral("brew-memo") };
    qint64 nextExecApproval = 1;
    // The chat runs that stream right now, and the time between their steps.
    std::map<QString, DevGatewayChatRun> chatRuns;
    int chatStreamStepMs = 160;
    // Talk mode: when set, "chat.send" holds its assistant reply back until "chat.history" of
    // that session was asked this many more times; `chatReplyText` replaces the echo.
    std::optional<int> chatReplyAfterHistoryPolls;
    std::optional<QString> chatReplyText;
    std::map<QString, std::pair<int, protocol::AnyCodable>> heldChatReplies; // session key -> polls left, message
    // The account's synced conversations (DevGatewaySyncHandlers.h): the chats "sync.chats"
    // lists, their messages by chat id, what "sync.share" answers, and the titles the gateway
    // derived per session key ("sessions.list" with "includeDerivedTitles").
    protocol::AnyCodable::Array syncChats;
    std::map<QString, protocol::AnyCodable::Array> syncMessages;
    enum class ShareAnswer { link, none, failure };
    ShareAnswer shareAnswer = ShareAnswer::link;
    std::map<QString, QString> derivedTitles;
    // The scripted setup wizard (DevGatewayWizardHandlers.h): open runs by session id, the
    // answers received ({sessionId, stepId, value?}) and the sessions cancelled. Tests make the
    // next "wizard.next" lose its session, end the run with a status of their choice, or leave
    // the status out of the final result (null). When set, the configuration file a finished
    // run also writes its "wizard" object into.
    std::map<QString, DevGatewayWizardRun> wizardRuns;
    protocol::AnyCodable::Array wizardAnswers;
    QStringList wizardCancelled;
    int wizardLoseSessions = 0;
    std::optional<QString> wizardEndNextRun;
    std::optional<QString> wizardFinalStatus = QStringLiteral("done");
    QString wizardConfigFile;

    // SHA-256 of the configuration's compact JSON text, in hex.
    QString configHash() const;
    static protocol::AnyCodable::Array defaultModels();
    // The presence table as a list of entries.
    protocol::AnyCodable::Array presenceList() const;
};

using DevGatewayReply = std::variant<protocol::AnyCodable, protocol::ErrorShape>;
using DevGatewayHandler = std::function<DevGatewayReply(DevGatewayState &, const protocol::AnyCodable &params)>;

const std::map<QString, DevGatewayHandler> &devGatewayHandlers();

// Pushes the gateway can send unasked: a heartbeat (remembered for "last-heartbeat") and the
// notice that it shuts down.
void pushHeartbeat(DevGatewayState &state, const protocol::AnyCodable::Object &payload);
void pushShutdown(DevGatewayState &state, const QString &reason);
// Pushes "exec.approval.requested" for a prompt request ({command, cwd, agentId, sessionKey, ...});
// answers the approval's id.
QString pushExecApprovalRequest(DevGatewayState &state, const protocol::AnyCodable::Object &request);
// Puts an entry into the presence table (keyed by its "instanceId") and pushes the table as a
// "presence" event.
void pushPresence(DevGatewayState &state, const protocol::AnyCodable::Object &entry);

// An error reply with the protocol's error shape.
protocol::ErrorShape devGatewayError(const QString &code, const QString &message);

} // namespace vantrel::devgateway
