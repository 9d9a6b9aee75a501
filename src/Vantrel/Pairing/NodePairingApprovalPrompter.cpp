#include "Vantrel/Pairing/NodePairingApprovalPrompter.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Support/PlatformLabelFormatter.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

#include <algorithm>

namespace vantrel {

using namespace std::chrono_literals;

NodePairingApprovalPrompter::NodePairingApprovalPrompter(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    if (!m_env.pairing.sleep)
        m_env.pairing.sleep = livePairingSleep();
    if (m_env.pairing.connection)
        m_early.emplace(m_env.pairing.connection->subscribe(pairingPushBuffering));
}

NodePairingApprovalPrompter::~NodePairingApprovalPrompter()
{
    stop();
}

NodePairingApprovalPrompter &NodePairingApprovalPrompter::shared()
{
    return SharedInstance<NodePairingApprovalPrompter>::get();
}

QCoro::Task<bool> NodePairingApprovalPrompter::notificationServiceOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    call << QStringLiteral("org.freedesktop.Notifications");
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, 5000));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    co_return reply.type() == QDBusMessage::ReplyMessage &&reply.arguments().value(0).toBool();
}

// ---- starting and stopping ----

void NodePairingApprovalPrompter::start()
{
    if (m_reconcileLoop) {
        m_reconcileLoop->token.cancel();
        m_reconcileLoop.reset();
    }
    startPushTask();
}

void NodePairingApprovalPrompter::startPushTask()
{
    if (m_task || !m_env.pairing.connection)
        return;
    m_isStopping = false;
    m_task = CancellationToken();
    const CancellationToken token = *m_task;
    QPointer<NodePairingApprovalPrompter> self(this);
    PairingAlertSupport::PushLoop loop;
    loop.connection = m_env.pairing.connection;
    loop.early = std::move(m_early);
    m_early.reset();
    loop.loadPending = [self, token]() -> QCoro::Task<void> {
        if (self)
            co_await self->loadPendingRequestsFromGateway(token);
    };
    loop.handlePush = [self](const GatewayPush &push) {
        if (self)
            self->handlePush(push);
    };
    loop.sleep = m_env.pairing.sleep;
    loop.logger = m_logger;
    runDetached(PairingAlertSupport::runPairingPushTask(std::move(loop), token),
        QStringLiteral("Node pairing: follow pairing requests"));
}

void NodePairingApprovalPrompter::stop()
{
    m_isStopping = true;
    if (m_env.pairing.alerts)
        PairingAlertSupport::endActiveAlert(*m_env.pairing.alerts, m_alertState);
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    m_queue.clear();
    m_isPresenting = false;
    m_handling = 0;
    m_handledId.reset();
    m_alertState.activeRequestId.reset();
    if (m_env.pairing.alerts)
        m_env.pairing.alerts->closeHost();
    if (m_reconcileLoop) {
        m_reconcileLoop->token.cancel();
        m_reconcileLoop.reset();
    }
    if (m_reconcileOnce) {
        m_reconcileOnce->cancel();
        m_reconcileOnce.reset();
    }
    updatePendingCounts();
    m_remoteResolutionsByRequestId.clear();
    m_autoApproveAttempts.clear();
    m_pushedAt.clear();
}

// ---- loading ----

QCoro::Task<void> NodePairingApprovalPrompter::loadPendingRequestsFromGateway(CancellationToken token)
{
    QPointer<NodePairingApprovalPrompter> self(this);
    GatewayConnection *connection = m_env.pairing.connection;
    const PairingSleep sleep = m_env.pairing.sleep;
    const Logger logger = m_logger;
    auto delay = 200ms;
    for (int attempt = 1;; ++attempt) {
        if (token.isCancelled())
            co_return;
        std::exception_ptr failure;
        std::optional<NodePairingList> list;
        const quint64 askedAt = m_pushSerial;
        try {
            // The loop's token also ends the connection's retries, so stopping is not held up
            // by a back-off wait.
            const QByteArray data = co_await connection->request(
                QStringLiteral("node.pair.list"), std::nullopt, std::optional<double>(loadTimeoutMs), token);
            if (data.isEmpty())
                co_return;
            NodePairingList decoded
                = GatewayConnection::decodePayload<NodePairingList>(QStringLiteral("node.pair.list"), data);
            list = std::move(decoded);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || token.isCancelled())
            co_return;
        if (list) {
            if (!list->pending.isEmpty()) {
                logger.info(QStringLiteral("loaded ") + QString::number(list->pending.size())
                    + QStringLiteral(" pending node pairing request(s) on startup"));
                co_await apply(std::move(*list), askedAt);
            }
            co_return;
        }
        if (attempt >= loadAttempts) {
            logger.error(
                QStringLiteral("failed to load pending pairing requests: ") + GatewayErrors::describe(failure));
            co_return;
        }
        const bool waited = co_await sleep(delay, token);
        if (!waited || token.isCancelled() || !self)
            co_return;
        delay = std::min(delay * 2, std::chrono::milliseconds(2000));
    }
}

// ---- pushes ----

void NodePairingApprovalPrompter::handlePush(const GatewayPush &push)
{
    if (push.snapshot()) {
        scheduleReconcileOnce(0ms);
        return;
    }
    if (push.seqGap()) {
        scheduleReconcileOnce(seqGapDelay);
        return;
    }
    const protocol::EventFrame *event = push.event();
    if (!event || !event->payload)
        return;
    if (event->event == QLatin1String("node.pair.requested")) {
        protocol::DecodingError error;
        const auto request = NodePairingRequest::fromJson(*event->payload, &error);
        if (!request) {
            m_logger.error(QStringLiteral("failed to decode pairing request: ") + error.description());
            return;
        }
        m_pushedAt[request->requestId] = ++m_pushSerial;
        enqueue(*request);
    } else if (event->event == QLatin1String("node.pair.resolved")) {
        protocol::DecodingError error;
        const auto resolved = PairingResolvedEvent::fromJson(*event->payload, &error);
        if (!resolved) {
            m_logger.error(QStringLiteral("failed to decode pairing resolution: ") + error.description());
            return;
        }
        handleResolved(*resolved);
    }
}

void NodePairingApprovalPrompter::enqueue(const NodePairingRequest &request)
{
    // It writes to the entry it finds, so the list may detach.
    const auto matches = [&](const NodePairingRequest &r) { return r.requestId == request.requestId; };
    const auto same = std::find_if(m_queue.begin(), m_queue.end(), matches); // clazy:exclude=detaching-member
    if (same != m_queue.end()) {
        if (*same == request)
            return;
        *same = request; // sent again with newer fields: one entry, the newer fields
    } else {
        m_queue.append(request);
    }
    updatePendingCounts();
    presentNextIfNeeded();
    updateReconcileLoop();
}

// ---- reconciliation ----

PairingResolution NodePairingApprovalPrompter::inferResolution(
    const NodePairingRequest &request, const NodePairingList &list)
{
    if (!list.paired)
        return PairingResolution::rejected;
    const auto entry = std::find_if(list.paired->cbegin(), list.paired->cend(),
        [&](const PairedNode &node) { return node.nodeId == request.nodeId; });
    if (entry == list.paired->cend())
        return PairingResolution::rejected;
    if (request.isRepair.value_or(false) && entry->approvedAtMs && request.ts > *entry->approvedAtMs)
        return PairingResolution::rejected;
    return PairingResolution::approved;
}

QCoro::Task<void> NodePairingApprovalPrompter::apply(NodePairingList list, quint64 askedAt)
{
    if (m_isStopping)
        co_return;
    std::set<QString> pendingIds;
    for (const auto &request : std::as_const(list.pending))
        pendingIds.insert(request.requestId);
    std::stable_sort(list.pending.begin(), list.pending.end(), // clazy:exclude=detaching-member (it writes)
        [](const NodePairingRequest &a, const NodePairingRequest &b) { return a.ts < b.ts; });
    for (const auto &request : std::as_const(list.pending))
        enqueue(request);
    const QList<NodePairingRequest> snapshot = m_queue;
    for (const auto &element : snapshot) {
        if (pendingIds.count(element.requestId) > 0)
            continue;
        // Pushed after the list was asked for: the list may predate it, and says nothing of it.
        if (const auto pushed = m_pushedAt.find(element.requestId);
            pushed != m_pushedAt.end() && pushed->second > askedAt)
            continue;
        const PairingResolution resolution = inferResolution(element, list);
        if (m_alertState.activeRequestId == element.requestId && m_alertState.activeAlert && m_env.pairing.alerts) {
            m_remoteResolutionsByRequestId[element.requestId] = resolution;
            m_logger.info(QStringLiteral("pairing request resolved elsewhere; closing dialog requestId=")
                + element.requestId + QStringLiteral(" resolution=") + rawValue(resolution));
            PairingAlertSupport::endActiveAlert(*m_env.pairing.alerts, m_alertState);
            continue;
        }
        // A decision of ours on its way to the gateway settles the request itself.
        if (isHandled(element.requestId) && m_phase != Phase::silent)
            continue;
        m_logger.info(QStringLiteral("pairing request resolved elsewhere requestId=") + element.requestId
            + QStringLiteral(" resolution=") + rawValue(resolution));
        m_queue.removeIf([&](const NodePairingRequest &r) { return r.requestId == element.requestId; });
        if (isHandled(element.requestId))
            releaseHandling(); // its silent attempt no longer acts
        notifyDetached(resolution, element, QStringLiteral("remote"));
    }
    std::erase_if(m_pushedAt, [this](const auto &entry) {
        return std::none_of(
            m_queue.cbegin(), m_queue.cend(), [&](const NodePairingRequest &r) { return r.requestId == entry.first; });
    });
    updatePendingCounts();
    presentNextIfNeeded();
    updateReconcileLoop();
}

QCoro::Task<NodePairingList> NodePairingApprovalPrompter::fetchPairingList(double timeoutMs)
{
    GatewayConnection *connection = m_env.pairing.connection;
    const QByteArray data = co_await connection->request(
        QStringLiteral("node.pair.list"), std::nullopt, std::optional<double>(timeoutMs));
    co_return GatewayConnection::decodePayload<NodePairingList>(QStringLiteral("node.pair.list"), data);
}

QCoro::Task<void> NodePairingApprovalPrompter::reconcileOnce(double timeoutMs)
{
    if (m_isStopping || m_reconcileInFlight)
        co_return;
    m_reconcileInFlight = true;
    QPointer<NodePairingApprovalPrompter> self(this);
    const quint64 askedAt = m_pushSerial;
    std::optional<NodePairingList> list;
    try {
        NodePairingList fetched = co_await fetchPairingList(timeoutMs);
        list = std::move(fetched);
    } catch (...) {
        // Tried again by the next pass.
    }
    if (!self)
        co_return;
    if (list)
        co_await apply(std::move(*list), askedAt);
    if (self)
        m_reconcileInFlight = false;
}

QCoro::Task<void> NodePairingApprovalPrompter::reconcileLoop(LoopHandle handle)
{
    QPointer<NodePairingApprovalPrompter> self(this);
    const PairingSleep sleep = m_env.pairing.sleep;
    for (;;) {
        if (!self || handle.token.isCancelled() || m_isStopping)
            break;
        if (m_queue.isEmpty() && !m_isPresenting)
            break;
        co_await reconcileOnce(reconcileTimeoutMs);
        if (!self || handle.token.isCancelled())
            break;
        co_await sleep(reconcileInterval, handle.token);
    }
    // Only the loop's own handle is cleared: a newer loop may have taken its place.
    if (self && m_reconcileLoop && m_reconcileLoop->id == handle.id)
        m_reconcileLoop.reset();
}

void NodePairingApprovalPrompter::updateReconcileLoop()
{
    if (m_isStopping)
        return;
    if (!m_queue.isEmpty() || m_isPresenting) {
        if (!m_reconcileLoop) {
            m_reconcileLoop = LoopHandle { CancellationToken(), ++m_loopIds };
            runDetached(reconcileLoop(*m_reconcileLoop), QStringLiteral("Node pairing: reconcile pending requests"));
        }
        return;
    }
    if (m_reconcileLoop) {
        m_reconcileLoop->token.cancel();
        m_reconcileLoop.reset();
    }
}

void NodePairingApprovalPrompter::scheduleReconcileOnce(std::chrono::milliseconds delay)
{
    if (m_reconcileOnce)
        m_reconcileOnce->cancel();
    m_reconcileOnce = CancellationToken();
    runDetached(delayedReconcile(delay, *m_reconcileOnce), QStringLiteral("Node pairing: reconcile after a delay"));
}

QCoro::Task<void> NodePairingApprovalPrompter::delayedReconcile(
    std::chrono::milliseconds delay, CancellationToken token)
{
    QPointer<NodePairingApprovalPrompter> self(this);
    if (delay > 0ms) {
        const PairingSleep sleep = m_env.pairing.sleep;
        const bool waited = co_await sleep(delay, token);
        // A pass replaced while it waits gives up; the newer one runs.
        if (!waited || !self)
            co_return;
    }
    if (token.isCancelled() && delay > 0ms)
        co_return;
    co_await reconcileOnce(reconcileTimeoutMs);
}

// ---- handling one request ----

bool NodePairingApprovalPrompter::isHandled(const QString &requestId) const
{
    return m_isPresenting && m_handledId == requestId;
}

void NodePairingApprovalPrompter::reviewPending()
{
    if (m_isStopping || m_isPresenting)
        return;
    // "Later" dropped the request locally: reading the list again brings it back, and with it
    // the alert.
    if (m_queue.isEmpty())
        scheduleReconcileOnce(0ms);
    else
        presentNextIfNeeded();
}

void NodePairingApprovalPrompter::presentNextIfNeeded()
{
    if (m_isStopping || m_isPresenting || m_queue.isEmpty())
        return;
    const NodePairingRequest request = m_queue.constFirst();
    m_isPresenting = true;
    m_handling = ++m_generation;
    m_handledId = request.requestId;
    m_phase = Phase::silent;
    runDetached(handle(request, m_handling), QStringLiteral("Node pairing: handle a request"));
}

QCoro::Task<void> NodePairingApprovalPrompter::handle(NodePairingRequest request, quint64 handling)
{
    QPointer<NodePairingApprovalPrompter> self(this);
    const bool approved = co_await trySilentApproveIfPossible(request, handling);
    if (!self || approved || handling != m_handling)
        co_return;
    // Presented only while it is still the first queued request.
    if (m_queue.isEmpty() || m_queue.constFirst().requestId != request.requestId) {
        releaseHandling();
        presentNextIfNeeded();
        updateReconcileLoop();
        co_return;
    }
    presentAlert(m_queue.constFirst(), handling);
}

QCoro::Task<bool> NodePairingApprovalPrompter::trySilentApproveIfPossible(NodePairingRequest request, quint64 handling)
{
    if (!request.silent.value_or(false))
        co_return false;
    const QString id = request.requestId;
    if (m_autoApproveAttempts.count(id) > 0)
        co_return false;
    m_autoApproveAttempts.insert(id);
    const NodeSilentApprovalSettings &settings = m_env.silent;
    if (settings.enabled && !settings.enabled()) {
        m_logger.info(QStringLiteral("silent pairing skipped (turned off) requestId=") + id);
        co_return false;
    }
    const auto target = NodeSilentApproval::resolveSSHTarget(settings, m_logger);
    if (!target) {
        m_logger.info(QStringLiteral("silent pairing skipped (no ssh target) requestId=") + id);
        co_return false;
    }
    const QString user = settings.localUser ? settings.localUser().trimmed() : QString();
    if (user.isEmpty()) {
        m_logger.info(QStringLiteral("silent pairing skipped (missing local user) requestId=") + id);
        co_return false;
    }
    QPointer<NodePairingApprovalPrompter> self(this);
    const Logger logger = m_logger;
    const bool probed = co_await NodeSilentApproval::probeSSH(
        settings.sshProgram, user, target->host, target->port, settings.probeTimeout);
    if (!self || handling != m_handling)
        co_return false;
    if (!probed) {
        logger.info(QStringLiteral("silent pairing probe failed requestId=") + id);
        co_return false;
    }
    GatewayConnection *connection = m_env.pairing.connection;
    auto action = [connection, id]() { return connection->nodePairApprove(id); };
    // From here the decision is ours: the gateway's "resolved" for it (which may arrive before
    // the approve's answer) settles nothing elsewhere.
    m_phase = Phase::answering;
    const bool ok = co_await PairingAlertSupport::approveRequest(id, QStringLiteral("node"), logger, action);
    if (!self)
        co_return false;
    if (!ok) {
        logger.info(QStringLiteral("silent pairing approve failed requestId=") + id);
        co_return false;
    }
    co_await notify(PairingResolution::approved, request, QStringLiteral("silent-ssh"));
    if (!self)
        co_return true;
    finishPresentedRequest(request, handling);
    co_return true;
}

QString NodePairingApprovalPrompter::describe(const NodePairingRequest &request)
{
    QStringList lines;
    lines << QStringLiteral("Name: ") + nonEmpty(request.displayName).value_or(QStringLiteral("Unknown"));
    lines << QStringLiteral("Node ID: ") + request.nodeId;
    if (const auto platform = nonEmpty(request.platform))
        lines << QStringLiteral("Platform: ") + PlatformLabelFormatter::pretty(*platform).value_or(*platform);
    if (const auto version = nonEmpty(request.version))
        lines << QStringLiteral("App: ") + *version;
    if (const auto ip = nonEmpty(request.remoteIp)) {
        QString address = *ip;
        address.remove(QStringLiteral("::ffff:"));
        if (!address.isEmpty())
            lines << QStringLiteral("IP: ") + address;
    }
    if (request.isRepair.value_or(false))
        lines << QStringLiteral("Note: Repair request (token will rotate).");
    return lines.join(QLatin1Char('\n'));
}

void NodePairingApprovalPrompter::presentAlert(const NodePairingRequest &request, quint64 handling)
{
    if (!m_env.pairing.alerts) {
        releaseHandling();
        return;
    }
    m_phase = Phase::alert;
    m_logger.info(QStringLiteral("presenting node pairing alert requestId=") + request.requestId);
    QPointer<NodePairingApprovalPrompter> self(this);
    PairingAlertSupport::presentPairingAlert(*m_env.pairing.alerts, m_alertState, this, request.requestId,
        QStringLiteral("Allow node to connect?"), describe(request), [self, request, handling](int response) {
            if (self)
                runDetached(self->handleAlertResponse(response, request, handling),
                    QStringLiteral("Node pairing: answer the request"));
        });
}

QCoro::Task<void> NodePairingApprovalPrompter::handleAlertResponse(
    int response, NodePairingRequest request, quint64 handling)
{
    // Only the answer to the request being handled acts; an alert ended by a stop finds none.
    if (m_isStopping || handling != m_handling)
        co_return;
    QPointer<NodePairingApprovalPrompter> self(this);
    const QString id = request.requestId;
    if (const auto remote = m_remoteResolutionsByRequestId.find(id); remote != m_remoteResolutionsByRequestId.end()) {
        const PairingResolution resolution = remote->second;
        m_remoteResolutionsByRequestId.erase(remote);
        m_phase = Phase::answering;
        co_await notify(resolution, request, QStringLiteral("remote"));
        if (self)
            finishPresentedRequest(request, handling);
        co_return;
    }
    if (response != PairingAlertResponse::approve && response != PairingAlertResponse::reject) {
        finishPresentedRequest(request, handling);
        co_return;
    }
    m_phase = Phase::answering;
    GatewayConnection *connection = m_env.pairing.connection;
    const Logger logger = m_logger;
    const bool approve = response == PairingAlertResponse::approve;
    bool accepted = false;
    if (approve) {
        auto action = [connection, id]() { return connection->nodePairApprove(id); };
        accepted = co_await PairingAlertSupport::approveRequest(id, QStringLiteral("node"), logger, action);
    } else {
        auto action = [connection, id]() { return connection->nodePairReject(id); };
        accepted = co_await PairingAlertSupport::rejectRequest(id, QStringLiteral("node"), logger, action);
    }
    if (!self || handling != m_handling)
        co_return;
    if (accepted) {
        co_await notify(
            approve ? PairingResolution::approved : PairingResolution::rejected, request, QStringLiteral("local"));
        if (self)
            finishPresentedRequest(request, handling);
        co_return;
    }
    // The gateway did not take the decision: nothing is announced, and the list is read again
    // at once, which brings the request back while the gateway still has it.
    finishPresentedRequest(request, handling);
    scheduleReconcileOnce(0ms);
}

void NodePairingApprovalPrompter::finishPresentedRequest(const NodePairingRequest &request, quint64 handling)
{
    if (handling != m_handling)
        return;
    m_queue.removeIf([&](const NodePairingRequest &r) { return r.requestId == request.requestId; });
    m_remoteResolutionsByRequestId.erase(request.requestId);
    updatePendingCounts();
    releaseHandling();
    presentNextIfNeeded();
    updateReconcileLoop();
}

void NodePairingApprovalPrompter::releaseHandling()
{
    m_isPresenting = false;
    m_handling = 0;
    m_handledId.reset();
}

void NodePairingApprovalPrompter::handleResolved(const PairingResolvedEvent &event)
{
    const PairingResolution resolution = event.resolution();
    if (m_alertState.activeRequestId == event.requestId && m_alertState.activeAlert && m_env.pairing.alerts) {
        m_remoteResolutionsByRequestId[event.requestId] = resolution;
        m_logger.info(QStringLiteral("pairing request resolved elsewhere; closing dialog requestId=") + event.requestId
            + QStringLiteral(" resolution=") + rawValue(resolution));
        PairingAlertSupport::endActiveAlert(*m_env.pairing.alerts, m_alertState);
        return;
    }
    // A decision of ours on its way (or an ended alert's answer) settles the request itself.
    if (isHandled(event.requestId) && m_phase != Phase::silent)
        return;
    const auto found = std::find_if(
        m_queue.cbegin(), m_queue.cend(), [&](const NodePairingRequest &r) { return r.requestId == event.requestId; });
    if (found == m_queue.cend())
        return;
    const NodePairingRequest element = *found;
    m_queue.removeIf([&](const NodePairingRequest &r) { return r.requestId == event.requestId; });
    updatePendingCounts();
    notifyDetached(resolution, element, QStringLiteral("remote"));
    if (isHandled(event.requestId))
        releaseHandling(); // its silent attempt no longer acts
    presentNextIfNeeded();
    updateReconcileLoop();
}

// ---- notifications ----

std::pair<QString, QString> NodePairingApprovalPrompter::notificationTexts(
    PairingResolution resolution, const NodePairingRequest &request, const QString &via)
{
    const QString name = nonEmpty(request.displayName).value_or(request.nodeId);
    const QString title = resolution == PairingResolution::approved ? QStringLiteral("Node pairing approved")
                                                                    : QStringLiteral("Node pairing rejected");
    return { title, name + QStringLiteral("\n(via ") + via + QLatin1Char(')') };
}

void NodePairingApprovalPrompter::notifyDetached(
    PairingResolution resolution, const NodePairingRequest &request, const QString &via)
{
    runDetached(notify(resolution, request, via), QStringLiteral("Node pairing: tell the user how a request ended"));
}

QCoro::Task<void> NodePairingApprovalPrompter::notify(
    PairingResolution resolution, NodePairingRequest request, QString via)
{
    const auto authorized = m_env.notificationsAuthorized;
    const auto send = m_env.notify;
    if (!authorized || !send)
        co_return;
    const bool allowed = co_await authorized();
    if (!allowed)
        co_return;
    const auto [title, body] = notificationTexts(resolution, request, via);
    co_await send(title, body);
}

void NodePairingApprovalPrompter::updatePendingCounts()
{
    const int count = int(m_queue.size());
    const int repairs = int(std::count_if(
        m_queue.cbegin(), m_queue.cend(), [](const NodePairingRequest &r) { return r.isRepair.value_or(false); }));
    if (count == m_pendingCount && repairs == m_pendingRepairCount)
        return;
    m_pendingCount = count;
    m_pendingRepairCount = repairs;
    Q_EMIT countsChanged();
}

} // namespace vantrel
