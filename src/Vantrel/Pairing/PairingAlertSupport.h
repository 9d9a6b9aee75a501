#pragma once
// What the node and device pairing prompters share: the alert behind a small presenter
// interface, the per-prompter alert state, the approve and reject calls with their log lines,
// the "…resolved" event record, and the injected wait every timed rule of the prompters uses.
//
// Alert answers: 1000 "Later", 1001 "Approve", 1002 "Reject"; an alert the app ends answers
// -1001. Answers are handed on from the event loop, never from inside the presenter's call.

#include "VantrelKit/Async/BufferedStream.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayPush.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

namespace PairingAlertResponse {
inline constexpr int later = 1000;
inline constexpr int approve = 1001;
inline constexpr int reject = 1002;
inline constexpr int endedByApp = -1001;
} // namespace PairingAlertResponse

// Shows pairing alerts: message text, informative text (plain text) and the buttons "Later",
// "Approve", "Reject". The application's is a non-modal message box; tests use a fake.
class AlertPresenter
{
public:
    using Handle = quint64;
    virtual ~AlertPresenter() = default;
    // Shows one alert; `done` runs once with its answer. Returns the alert's handle.
    virtual Handle present(const QString &messageText, const QString &informativeText, std::function<void(int)> done)
        = 0;
    // Ends that alert: its `done` gets -1001. Unknown or finished handles are ignored.
    virtual void end(Handle handle) = 0;
    // Drops what alerts are shown on (the stop sequence); the next alert makes it afresh.
    virtual void closeHost() { }
};

// Which alert of a prompter is on screen, and for which request.
struct PairingAlertState
{
    std::optional<AlertPresenter::Handle> activeAlert;
    std::optional<QString> activeRequestId;
};

enum class PairingResolution { approved, rejected };
QString rawValue(PairingResolution resolution);

// The payload of "node.pair.resolved" and "device.pair.resolved".
struct PairingResolvedEvent
{
    QString requestId;
    QString decision;
    double ts = 0;

    // "approved" exactly; any other decision reads as rejected.
    PairingResolution resolution() const;

    VANTREL_RECORD(PairingResolvedEvent, VANTREL_FIELD("requestId", requestId), VANTREL_FIELD("decision", decision),
        VANTREL_FIELD("ts", ts))
};

// A wait that ends early when the token fires; true when the whole time passed. The live one
// is a timer; tests drive their own clock.
using PairingSleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancellationToken)>;
PairingSleep livePairingSleep();

class GatewayConnection;

// What a prompter runs on: the gateway connection, the alert presenter and the wait.
struct PairingEnvironment
{
    GatewayConnection *connection = nullptr;
    AlertPresenter *alerts = nullptr;
    PairingSleep sleep;
};

// How many pushes a prompter's subscription keeps while nobody reads it (the newest).
inline constexpr std::size_t pairingPushBuffering = 200;

// How long a prompter waits after its push stream ended before it subscribes again.
inline constexpr std::chrono::milliseconds pairingResubscribeDelay { 600 };

namespace PairingAlertSupport {

// The prompters' push task: subscribe, refresh the endpoint (errors ignored), load the pending
// list, follow the pushes; when the stream ends (the connection restarted) wait a moment and do
// it all again, until the token fires. The subscription comes first so that a request pushed
// while the list loads waits in it; `early` is one the prompter made when it was created, so
// that pushes before the task started wait there too.
struct PushLoop
{
    GatewayConnection *connection = nullptr;
    std::size_t bufferingNewest = pairingPushBuffering;
    std::optional<BufferedStream<GatewayPush>> early;
    std::function<QCoro::Task<void>()> loadPending;
    std::function<void(const GatewayPush &)> handlePush;
    PairingSleep sleep;
    Logger logger = Logger::make(QStringLiteral("pairing"));
};
QCoro::Task<void> runPairingPushTask(PushLoop loop, CancellationToken token);

// Shows the alert for a request and records it in `state`. When the alert ends, `onResponse`
// runs from the event loop with the answer, after `state` has been cleared — but only if the
// state still names this alert, so a later alert's state is never cleared by an earlier one.
void presentPairingAlert(AlertPresenter &presenter, PairingAlertState &state, const QObject *context,
    const QString &requestId, const QString &messageText, const QString &informativeText,
    std::function<void(int)> onResponse);

// Ends the alert on screen (its answer becomes -1001) and clears the state; nothing without one.
void endActiveAlert(AlertPresenter &presenter, PairingAlertState &state);

// Runs the gateway call; logs "approved <kind> pairing requestId=…" or two error lines. Never throws.
QCoro::Task<bool> approveRequest(
    QString requestId, QString kind, Logger logger, std::function<QCoro::Task<void>()> action);
// The same for a rejection ("rejected <kind> pairing requestId=…", "reject failed …").
QCoro::Task<bool> rejectRequest(
    QString requestId, QString kind, Logger logger, std::function<QCoro::Task<void>()> action);

} // namespace PairingAlertSupport

} // namespace vantrel
