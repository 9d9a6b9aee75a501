#pragma once
// Asks the user about the nodes that want to pair with the gateway.
//
// When started it loads "node.pair.list" (retrying with a growing wait), then follows
// "node.pair.requested" and "node.pair.resolved". It keeps a queue in time order, one entry
// per request id, and handles one request at a time: a request marked silent is first tried
// without an alert (NodePairingSilentApproval.h); otherwise an alert "Allow node to
// connect?" asks Later / Approve / Reject and the decision goes to the gateway. While anything
// is queued it re-reads the list every 15 s, and once after every reconnect and sequence gap,
// so requests resolved elsewhere leave the queue (their alert closes). Every resolution it
// learns of is announced as a notification — a local decision only once the gateway took it.
// "Later" drops the request locally; the next pass brings it back. When the push stream ends
// (the connection restarted) it loads and subscribes again.

#include "Vantrel/Pairing/NodePairingSilentApproval.h"
#include "Vantrel/Pairing/PairingAlertSupport.h"

#include <QObject>

#include <map>
#include <set>

namespace vantrel {

struct NodePairingRequest
{
    QString requestId;
    QString nodeId;
    std::optional<QString> displayName;
    std::optional<QString> platform;
    std::optional<QString> version;
    std::optional<QString> remoteIp;
    std::optional<bool> isRepair;
    std::optional<bool> silent;
    double ts = 0; // milliseconds

    friend bool operator==(const NodePairingRequest &, const NodePairingRequest &) = default;

    VANTREL_RECORD(NodePairingRequest, VANTREL_FIELD("requestId", requestId), VANTREL_FIELD("nodeId", nodeId),
        VANTREL_FIELD("displayName", displayName), VANTREL_FIELD("platform", platform),
        VANTREL_FIELD("version", version), VANTREL_FIELD("remoteIp", remoteIp), VANTREL_FIELD("isRepair", isRepair),
        VANTREL_FIELD("silent", silent), VANTREL_FIELD("ts", ts))
};

struct PairedNode
{
    QString nodeId;
    std::optional<double> approvedAtMs;
    std::optional<QString> displayName;
    std::optional<QString> platform;
    std::optional<QString> version;
    std::optional<QString> remoteIp;

    VANTREL_RECORD(PairedNode, VANTREL_FIELD("nodeId", nodeId), VANTREL_FIELD("approvedAtMs", approvedAtMs),
        VANTREL_FIELD("displayName", displayName), VANTREL_FIELD("platform", platform),
        VANTREL_FIELD("version", version), VANTREL_FIELD("remoteIp", remoteIp))
};

struct NodePairingList
{
    QList<NodePairingRequest> pending;
    std::optional<QList<PairedNode>> paired;

    VANTREL_RECORD(NodePairingList, VANTREL_FIELD("pending", pending), VANTREL_FIELD("paired", paired))
};

class NodePairingApprovalPrompter : public QObject
{
    Q_OBJECT
public:
    struct Environment
    {
        PairingEnvironment pairing;
        // Whether notifications can be shown (the notification service is on the session bus).
        std::function<QCoro::Task<bool>()> notificationsAuthorized;
        std::function<QCoro::Task<void>(QString title, QString body)> notify;
        NodeSilentApprovalSettings silent;
    };
    // True when a notification service owns its name on the session bus.
    static QCoro::Task<bool> notificationServiceOnSessionBus();

    static constexpr std::chrono::milliseconds reconcileInterval { 15000 };
    static constexpr std::chrono::milliseconds seqGapDelay { 250 };
    static constexpr double reconcileTimeoutMs = 2500;
    static constexpr double loadTimeoutMs = 6000;
    static constexpr int loadAttempts = 8;

    // Subscribes at once, so that a request the gateway pushes before the push task starts (the
    // first connection may deliver one right away) waits in the subscription instead of being lost.
    explicit NodePairingApprovalPrompter(Environment environment, QObject *parent = nullptr);
    ~NodePairingApprovalPrompter() override;
    static NodePairingApprovalPrompter &shared();

    void start();
    void stop();
    // The user asked for the pending request (the status menu's pending line): its alert shows
    // again, after a fresh read of the list when "Later" had dropped it.
    void reviewPending();

    int pendingCount() const { return m_pendingCount; }
    int pendingRepairCount() const { return m_pendingRepairCount; }
    QList<NodePairingRequest> queue() const { return m_queue; }
    std::optional<QString> activeRequestId() const { return m_alertState.activeRequestId; }
    bool reconcileLoopRunning() const { return m_reconcileLoop.has_value(); }
    bool reconcileInFlight() const { return m_reconcileInFlight; }

    static QString describe(const NodePairingRequest &request);
    static PairingResolution inferResolution(const NodePairingRequest &request, const NodePairingList &list);
    // "Node pairing approved"/"…rejected" and "<name>\n(via <via>)".
    static std::pair<QString, QString> notificationTexts(
        PairingResolution resolution, const NodePairingRequest &request, const QString &via);

Q_SIGNALS:
    void countsChanged();

private:
    enum class Phase { silent, alert, answering };
    struct LoopHandle
    {
        CancellationToken token;
        quint64 id = 0;
    };

    void startPushTask();
    QCoro::Task<void> loadPendingRequestsFromGateway(CancellationToken token);
    void handlePush(const GatewayPush &push);
    void enqueue(const NodePairingRequest &request);
    // `askedAt`: m_pushSerial when the list was asked for.
    QCoro::Task<void> apply(NodePairingList list, quint64 askedAt);
    QCoro::Task<NodePairingList> fetchPairingList(double timeoutMs);
    QCoro::Task<void> reconcileOnce(double timeoutMs);
    QCoro::Task<void> reconcileLoop(LoopHandle handle);
    void scheduleReconcileOnce(std::chrono::milliseconds delay);
    QCoro::Task<void> delayedReconcile(std::chrono::milliseconds delay, CancellationToken token);
    void updateReconcileLoop();
    void presentNextIfNeeded();
    QCoro::Task<void> handle(NodePairingRequest request, quint64 handling);
    QCoro::Task<bool> trySilentApproveIfPossible(NodePairingRequest request, quint64 handling);
    void presentAlert(const NodePairingRequest &request, quint64 handling);
    QCoro::Task<void> handleAlertResponse(int response, NodePairingRequest request, quint64 handling);
    void finishPresentedRequest(const NodePairingRequest &request, quint64 handling);
    void releaseHandling();
    void handleResolved(const PairingResolvedEvent &event);
    void notifyDetached(PairingResolution resolution, const NodePairingRequest &request, const QString &via);
    QCoro::Task<void> notify(PairingResolution resolution, NodePairingRequest request, QString via);
    void updatePendingCounts();
    bool isHandled(const QString &requestId) const;

    Environment m_env;
    Logger m_logger = Logger::make(QStringLiteral("node-pairing"));
    std::optional<CancellationToken> m_task;
    std::optional<BufferedStream<GatewayPush>> m_early; // taken by the first push task
    std::optional<LoopHandle> m_reconcileLoop;
    std::optional<CancellationToken> m_reconcileOnce;
    quint64 m_loopIds = 0;
    bool m_reconcileInFlight = false;
    bool m_isStopping = false;
    bool m_isPresenting = false;
    quint64 m_handling = 0; // generation of the request being handled; 0: none
    quint64 m_generation = 0;
    std::optional<QString> m_handledId;
    Phase m_phase = Phase::silent;
    QList<NodePairingRequest> m_queue;
    int m_pendingCount = 0;
    int m_pendingRepairCount = 0;
    PairingAlertState m_alertState;
    std::map<QString, PairingResolution> m_remoteResolutionsByRequestId;
    std::set<QString> m_autoApproveAttempts;
    // When each queued request last came by push (a serial, counted by m_pushSerial): a list asked
    // for before that may have been taken before the request existed.
    std::map<QString, quint64> m_pushedAt;
    quint64 m_pushSerial = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel
