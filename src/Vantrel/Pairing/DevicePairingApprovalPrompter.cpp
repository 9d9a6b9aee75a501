#include "Vantrel/Pairing/DevicePairingApprovalPrompter.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Gateway/GatewayPayloadDecoding.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QPointer>

#include <algorithm>

namespace vantrel {

DevicePairingApprovalPrompter::DevicePairingApprovalPrompter(PairingEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    if (!m_env.sleep)
        m_env.sleep = livePairingSleep();
    if (m_env.connection)
        m_early.emplace(m_env.connection->subscribe(pairingPushBuffering));
}

DevicePairingApprovalPrompter::~DevicePairingApprovalPrompter()
{
    stop();
}

DevicePairingApprovalPrompter &DevicePairingApprovalPrompter::shared()
{
    return SharedInstance<DevicePairingApprovalPrompter>::get();
}

void DevicePairingApprovalPrompter::startPushTask()
{
    if (m_task || !m_env.connection)
        return;
    m_isStopping = false;
    m_task = CancellationToken();
    QPointer<DevicePairingApprovalPrompter> self(this);
    PairingAlertSupport::PushLoop loop;
    loop.connection = m_env.connection;
    loop.early = std::move(m_early);
    m_early.reset();
    loop.loadPending = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->loadPendingRequestsFromGateway();
    };
    loop.handlePush = [self](const GatewayPush &push) {
        if (self)
            self->handlePush(push);
    };
    loop.sleep = m_env.sleep;
    loop.logger = m_logger;
    runDetached(PairingAlertSupport::runPairingPushTask(std::move(loop), *m_task),
        QStringLiteral("Device pairing: follow pairing requests"));
}

void DevicePairingApprovalPrompter::stop()
{
    m_isStopping = true;
    if (m_env.alerts)
        PairingAlertSupport::endActiveAlert(*m_env.alerts, m_alertState);
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    m_queue.clear();
    m_isPresenting = false;
    m_handling = 0;
    m_heldBack.reset();
    m_alertState.activeRequestId.reset();
    if (m_env.alerts)
        m_env.alerts->closeHost();
    updatePendingCounts();
    m_resolvedByRequestId.clear();
}

QCoro::Task<void> DevicePairingApprovalPrompter::loadPendingRequestsFromGateway()
{
    QPointer<DevicePairingApprovalPrompter> self(this);
    GatewayConnection *connection = m_env.connection;
    DevicePairingList list;
    try {
        DevicePairingList loaded
            = co_await connection->requestDecoded<DevicePairingList>(GatewayMethod::devicePairList);
        list = std::move(loaded);
    } catch (...) {
        if (self) {
            m_logger.error(QStringLiteral("failed to load device pairing requests: ")
                + GatewayErrors::describe(std::current_exception()));
        }
        co_return;
    }
    if (!self || m_isStopping)
        co_return;
    std::stable_sort(list.pending.begin(), list.pending.end(), // clazy:exclude=detaching-member (it writes)
        [](const DevicePairingRequest &a, const DevicePairingRequest &b) { return a.ts > b.ts; });
    // One entry per request id (the newest fields win); a request on screen keeps its place.
    QList<DevicePairingRequest> next;
    for (const auto &request : std::as_const(list.pending)) {
        auto same = std::find_if(
            next.begin(), next.end(), [&](const DevicePairingRequest &r) { return r.requestId == request.requestId; });
        if (same == next.end())
            next.append(request);
        else if (request.ts > same->ts)
            *same = request;
    }
    if (m_isPresenting && !m_queue.isEmpty()) {
        const QString shown = m_queue.constFirst().requestId;
        const auto it = std::find_if(
            next.begin(), next.end(), [&](const DevicePairingRequest &r) { return r.requestId == shown; });
        if (it != next.end())
            next.move(int(it - next.begin()), 0);
        else
            next.prepend(m_queue.constFirst());
    }
    m_queue = next;
    m_heldBack.reset();
    updatePendingCounts();
    presentNextIfNeeded();
}

void DevicePairingApprovalPrompter::handlePush(const GatewayPush &push)
{
    const protocol::EventFrame *event = push.event();
    if (!event || !event->payload)
        return;
    if (event->event == QLatin1String("device.pair.requested")) {
        protocol::DecodingError error;
        const auto request = DevicePairingRequest::fromJson(*event->payload, &error);
        if (!request) {
            m_logger.error(QStringLiteral("failed to decode device pairing request: ") + error.description());
            return;
        }
        enqueue(*request);
    } else if (event->event == QLatin1String("device.pair.resolved")) {
        protocol::DecodingError error;
        const auto resolved = PairingResolvedEvent::fromJson(*event->payload, &error);
        if (!resolved) {
            m_logger.error(QStringLiteral("failed to decode device pairing resolution: ") + error.description());
            return;
        }
        handleResolved(*resolved);
    }
}

void DevicePairingApprovalPrompter::enqueue(const DevicePairingRequest &request)
{
    m_heldBack.reset();
    const auto same = std::find_if(m_queue.begin(), m_queue.end(), // clazy:exclude=detaching-member (it writes)
        [&](const DevicePairingRequest &r) { return r.requestId == request.requestId; });
    if (same == m_queue.end())
        m_queue.append(request);
    else if (*same != request)
        *same = request; // the gateway sent the request again: its newer fields, same place
    updatePendingCounts();
    presentNextIfNeeded();
}

void DevicePairingApprovalPrompter::reviewPending()
{
    // A request put off with "Later" waits for the next event; the user asking for it ends
    // the wait. An alert already on screen stays as it is.
    m_heldBack.reset();
    presentNextIfNeeded();
}

void DevicePairingApprovalPrompter::presentNextIfNeeded()
{
    if (m_isStopping || m_isPresenting || m_queue.isEmpty() || !m_env.alerts)
        return;
    const DevicePairingRequest request = m_queue.constFirst();
    if (m_heldBack == request.requestId)
        return;
    m_isPresenting = true;
    const quint64 handling = ++m_generation;
    m_handling = handling;
    m_logger.info(QStringLiteral("presenting device pairing alert requestId=") + request.requestId);
    QPointer<DevicePairingApprovalPrompter> self(this);
    PairingAlertSupport::presentPairingAlert(*m_env.alerts, m_alertState, this, request.requestId,
        QStringLiteral("Allow device to connect?"), describe(request), [self, request, handling](int response) {
            if (self)
                self->handleAlertResponse(response, request, handling);
        });
}

QString DevicePairingApprovalPrompter::describe(const DevicePairingRequest &request)
{
    QStringList lines;
    lines << QStringLiteral("Device: ") + request.displayName.value_or(request.deviceId);
    if (request.platform)
        lines << QStringLiteral("Platform: ") + *request.platform;
    if (request.role)
        lines << QStringLiteral("Role: ") + *request.role;
    if (request.scopes && !request.scopes->isEmpty())
        lines << QStringLiteral("Scopes: ") + QStringList(*request.scopes).join(QStringLiteral(", "));
    if (request.remoteIp)
        lines << QStringLiteral("IP: ") + *request.remoteIp;
    if (request.isRepair.value_or(false))
        lines << QStringLiteral("Repair: yes");
    return lines.join(QLatin1Char('\n'));
}

void DevicePairingApprovalPrompter::handleAlertResponse(int response, DevicePairingRequest request, quint64 handling)
{
    runDetached(answer(response, std::move(request), handling), QStringLiteral("Device pairing: answer the request"));
}

QCoro::Task<void> DevicePairingApprovalPrompter::answer(int response, DevicePairingRequest request, quint64 handling)
{
    // Only the answer to the request being handled acts; an alert ended by a stop finds none.
    if (m_isStopping || handling != m_handling)
        co_return;
    if (m_resolvedByRequestId.count(request.requestId) > 0) {
        finish(request, handling, false);
        co_return;
    }
    QPointer<DevicePairingApprovalPrompter> self(this);
    GatewayConnection *connection = m_env.connection;
    const QString id = request.requestId;
    if (response == PairingAlertResponse::later) {
        finish(request, handling, true);
        co_return;
    }
    bool accepted = true;
    if (response == PairingAlertResponse::approve) {
        auto action = [connection, id]() { return connection->devicePairApprove(id); };
        accepted = co_await PairingAlertSupport::approveRequest(id, QStringLiteral("device"), m_logger, action);
    } else if (response == PairingAlertResponse::reject) {
        auto action = [connection, id]() { return connection->devicePairReject(id); };
        accepted = co_await PairingAlertSupport::rejectRequest(id, QStringLiteral("device"), m_logger, action);
    }
    if (!self || handling != m_handling)
        co_return;
    // A decision the gateway did not take keeps the request queued.
    finish(request, handling, !accepted);
}

void DevicePairingApprovalPrompter::finish(const DevicePairingRequest &request, quint64 handling, bool keep)
{
    if (handling != m_handling)
        return;
    const auto index = std::find_if(m_queue.cbegin(), m_queue.cend(),
        [&](const DevicePairingRequest &r) { return r.requestId == request.requestId; });
    const bool resolvedElsewhere = m_resolvedByRequestId.erase(request.requestId) > 0;
    if (index != m_queue.cend()) {
        const DevicePairingRequest current = *index;
        m_queue.erase(index);
        if (keep && !resolvedElsewhere) {
            m_queue.append(current);
            // Alone in the queue it waits for the next event or list change.
            if (m_queue.size() == 1)
                m_heldBack = current.requestId;
        }
    }
    updatePendingCounts();
    m_isPresenting = false;
    m_handling = 0;
    presentNextIfNeeded();
}

void DevicePairingApprovalPrompter::handleResolved(const PairingResolvedEvent &event)
{
    const PairingResolution resolution = event.resolution();
    if (m_alertState.activeRequestId == event.requestId && m_env.alerts) {
        m_resolvedByRequestId.insert(event.requestId);
        PairingAlertSupport::endActiveAlert(*m_env.alerts, m_alertState);
        m_logger.info(QStringLiteral("device pairing resolved while active requestId=") + event.requestId
            + QStringLiteral(" decision=") + rawValue(resolution));
        return;
    }
    // A request handled but not on screen yet (or whose answer is on its way) stays for its
    // handler; every other element with the id leaves.
    const std::optional<QString> handled
        = m_isPresenting && !m_queue.isEmpty() ? std::optional(m_queue.constFirst().requestId) : std::nullopt;
    if (handled == event.requestId) {
        m_resolvedByRequestId.insert(event.requestId);
        return;
    }
    m_queue.removeIf([&](const DevicePairingRequest &r) { return r.requestId == event.requestId; });
    if (m_heldBack == event.requestId)
        m_heldBack.reset();
    updatePendingCounts();
}

void DevicePairingApprovalPrompter::updatePendingCounts()
{
    const int count = int(m_queue.size());
    const int repairs = int(std::count_if(
        m_queue.cbegin(), m_queue.cend(), [](const DevicePairingRequest &r) { return r.isRepair.value_or(false); }));
    if (count == m_pendingCount && repairs == m_pendingRepairCount)
        return;
    m_pendingCount = count;
    m_pendingRepairCount = repairs;
    Q_EMIT countsChanged();
}

} // namespace vantrel
