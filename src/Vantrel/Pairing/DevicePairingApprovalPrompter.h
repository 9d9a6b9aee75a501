#pragma once
// Asks the user about the devices that want to pair with the gateway.
//
// When started it loads "device.pair.list", then follows "device.pair.requested" and
// "device.pair.resolved"; it keeps a queue (one entry per request id, newest first when
// loaded) and shows one alert at a time ("Allow device to connect?": Later / Approve / Reject)
// whose answer goes to the gateway. "Later" moves a request to the end; when it was the only
// one it waits for the next event or list change. A request whose approve or reject failed
// stays queued the same way. A request resolved elsewhere while on screen closes its alert.
// When the push stream ends (the connection restarted) it loads and subscribes again.

#include "Vantrel/Pairing/PairingAlertSupport.h"

#include <QObject>

#include <set>

namespace vantrel {

struct DevicePairingRequest
{
    QString requestId;
    QString deviceId;
    QString publicKey;
    std::optional<QString> displayName;
    std::optional<QString> platform;
    std::optional<QString> clientId;
    std::optional<QString> clientMode;
    std::optional<QString> role;
    std::optional<QList<QString>> scopes;
    std::optional<QString> remoteIp;
    std::optional<bool> silent;
    std::optional<bool> isRepair;
    double ts = 0;

    friend bool operator==(const DevicePairingRequest &, const DevicePairingRequest &) = default;

    VANTREL_RECORD(DevicePairingRequest, VANTREL_FIELD("requestId", requestId), VANTREL_FIELD("deviceId", deviceId),
        VANTREL_FIELD("publicKey", publicKey), VANTREL_FIELD("displayName", displayName),
        VANTREL_FIELD("platform", platform), VANTREL_FIELD("clientId", clientId),
        VANTREL_FIELD("clientMode", clientMode), VANTREL_FIELD("role", role), VANTREL_FIELD("scopes", scopes),
        VANTREL_FIELD("remoteIp", remoteIp), VANTREL_FIELD("silent", silent), VANTREL_FIELD("isRepair", isRepair),
        VANTREL_FIELD("ts", ts))
};

struct DevicePairingList
{
    QList<DevicePairingRequest> pending;
    std::optional<protocol::AnyCodable> paired; // read but not used

    VANTREL_RECORD(DevicePairingList, VANTREL_FIELD("pending", pending), VANTREL_FIELD("paired", paired))
};

class DevicePairingApprovalPrompter : public QObject
{
    Q_OBJECT
public:
    // Subscribes at once, so that a request the gateway pushes before the push task starts (the
    // first connection may deliver one right away) waits in the subscription instead of being lost.
    explicit DevicePairingApprovalPrompter(PairingEnvironment environment, QObject *parent = nullptr);
    ~DevicePairingApprovalPrompter() override;
    static DevicePairingApprovalPrompter &shared();

    void startPushTask();
    void stop();
    // The user asked for the pending request (the status menu's pending line): a request put
    // off with "Later" shows its alert again.
    void reviewPending();

    int pendingCount() const { return m_pendingCount; }
    int pendingRepairCount() const { return m_pendingRepairCount; }
    QList<DevicePairingRequest> queue() const { return m_queue; }
    std::optional<QString> activeRequestId() const { return m_alertState.activeRequestId; }

    // The alert's informative text.
    static QString describe(const DevicePairingRequest &request);

Q_SIGNALS:
    void countsChanged();

private:
    QCoro::Task<void> loadPendingRequestsFromGateway();
    void handlePush(const GatewayPush &push);
    void enqueue(const DevicePairingRequest &request);
    void presentNextIfNeeded();
    void handleAlertResponse(int response, DevicePairingRequest request, quint64 handling);
    QCoro::Task<void> answer(int response, DevicePairingRequest request, quint64 handling);
    void finish(const DevicePairingRequest &request, quint64 handling, bool keep);
    void handleResolved(const PairingResolvedEvent &event);
    void updatePendingCounts();

    PairingEnvironment m_env;
    Logger m_logger = Logger::make(QStringLiteral("device-pairing"));
    std::optional<CancellationToken> m_task;
    std::optional<BufferedStream<GatewayPush>> m_early; // taken by the first push task
    bool m_isStopping = false;
    bool m_isPresenting = false;
    quint64 m_handling = 0; // the generation of the request being handled; 0: none
    quint64 m_generation = 0;
    QList<DevicePairingRequest> m_queue;
    std::optional<QString> m_heldBack; // deferred alone: waits for the next event or list change
    int m_pendingCount = 0;
    int m_pendingRepairCount = 0;
    PairingAlertState m_alertState;
    std::set<QString> m_resolvedByRequestId;
};

} // namespace vantrel
