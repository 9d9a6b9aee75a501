// The channel's keep-alive, tick watch, reconnect schedule and shutdown.

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayChannelActor.h"

#include "VantrelKit/Async/AsyncRace.h"

namespace vantrel {

QCoro::Task<bool> GatewayChannelActor::sleepMs(double ms, CancellationToken token)
{
    const double clamped = std::isfinite(ms) ? std::clamp(ms, 0.0, double(std::numeric_limits<int>::max())) : 0.0;
    co_return co_await AsyncRace::sleep(std::chrono::milliseconds(qint64(clamped)), std::move(token));
}

void GatewayChannelActor::startWatchdog()
{
    if (m_watchdogToken)
        m_watchdogToken->cancel();
    m_watchdogToken = m_lifetime.child();
    runDetached(watchdogLoop(*m_watchdogToken), QStringLiteral("Gateway channel: watchdog"));
}

QCoro::Task<void> GatewayChannelActor::watchdogLoop(CancellationToken token)
{
    QPointer<GatewayChannelActor> self(this);
    while (true) {
        // Awaited before the test (docs/coroutines.md, rule 5).
        const bool slept = co_await sleepMs(m_timings.watchdogIntervalSeconds * 1000, token);
        if (!slept)
            co_return;
        if (!self || !m_alive || !m_shouldReconnect)
            co_return;
        // A scheduled reconnect under way owns the attempt and its counters; the watchdog only
        // steps in when nothing else is trying.
        if (m_reconnectPausedForAuthFailure || m_connected || m_reconnectRunning)
            continue;
        m_reconnectAttempts = 0;
        m_backoffMs = m_timings.initialBackoffMs;
        m_reconnectRunning = true;
        try {
            co_await connect();
            if (self)
                m_reconnectRunning = false;
        } catch (...) {
            const auto error = std::current_exception();
            if (!self || !m_alive)
                co_return;
            m_reconnectRunning = false;
            if (m_auth.shouldPauseReconnectAfterAuthFailure(error)) {
                m_reconnectPausedForAuthFailure = true;
                m_logger.error(QStringLiteral("gateway watchdog reconnect paused for non-recoverable auth failure"),
                    { { QStringLiteral("error"), GatewayErrors::describe(error) } });
            } else {
                m_logger.error(QStringLiteral("gateway watchdog reconnect failed"),
                    { { QStringLiteral("error"),
                        GatewayErrors::describe(wrap(error, QStringLiteral("gateway watchdog reconnect"))) } });
            }
        }
        if (!self || !m_alive)
            co_return;
    }
}

void GatewayChannelActor::startKeepalive()
{
    if (m_keepaliveToken)
        m_keepaliveToken->cancel();
    m_keepaliveToken = m_lifetime.child();
    runDetached(keepaliveLoop(*m_keepaliveToken), QStringLiteral("Gateway channel: keepalive"));
}

QCoro::Task<void> GatewayChannelActor::keepaliveLoop(CancellationToken token)
{
    QPointer<GatewayChannelActor> self(this);
    while (true) {
        const bool slept = co_await sleepMs(m_timings.keepaliveIntervalSeconds * 1000, token);
        if (!slept)
            co_return;
        if (!self || !m_alive || !m_shouldReconnect)
            co_return;
        if (m_connected && m_task) {
            try {
                co_await m_task.sendPing(token);
            } catch (...) {
                // A dead socket shows itself as a receive failure or a missed tick.
            }
            if (!self || !m_alive)
                co_return;
        }
    }
}

void GatewayChannelActor::startTickWatch()
{
    if (m_tickToken)
        m_tickToken->cancel();
    m_tickToken = m_lifetime.child();
    runDetached(watchTicks(*m_tickToken), QStringLiteral("Gateway channel: watch ticks"));
}

QCoro::Task<void> GatewayChannelActor::watchTicks(CancellationToken token)
{
    QPointer<GatewayChannelActor> self(this);
    const double interval = m_tickIntervalMs;
    const double tolerance = 2 * interval;
    while (true) {
        const bool slept = co_await sleepMs(tolerance, token);
        if (!slept)
            co_return;
        if (!self || !m_alive || !m_connected)
            co_return;
        if (m_lastTickMs && double(m_clock.elapsed() - *m_lastTickMs) > tolerance) {
            m_logger.error(QStringLiteral("gateway tick missed; reconnecting"));
            m_connected = false;
            failPending(std::make_exception_ptr(
                GatewayTransportError::gateway(4, QStringLiteral("gateway tick missed; reconnecting"))));
            scheduleReconnect();
            co_return;
        }
    }
}

QCoro::Task<void> GatewayChannelActor::handleReceiveFailure(std::exception_ptr error)
{
    QPointer<GatewayChannelActor> self(this);
    const auto wrapped = wrap(error, QStringLiteral("gateway receive"));
    const QString description = GatewayErrors::describe(wrapped);
    m_logger.error(QStringLiteral("gateway ws receive failed"), { { QStringLiteral("error"), description } });
    m_connected = false;
    if (m_keepaliveToken) {
        m_keepaliveToken->cancel();
        m_keepaliveToken.reset();
    }
    if (m_disconnectHandler) {
        const DisconnectHandler handler = m_disconnectHandler;
        co_await handler(QStringLiteral("receive failed: ") + description);
        if (!self || !m_alive)
            co_return;
    }
    failPending(wrapped);
    scheduleReconnect();
}

void GatewayChannelActor::scheduleReconnect()
{
    // One reconnect at a time, the scheduled one or the watchdog's: concurrent triggers would
    // only share its counters anyway.
    if (m_reconnectRunning)
        return;
    runDetached(reconnectLoop(), QStringLiteral("Gateway channel: reconnect"));
}

QCoro::Task<void> GatewayChannelActor::reconnectLoop()
{
    QPointer<GatewayChannelActor> self(this);
    m_reconnectRunning = true;
    const CancellationToken token = m_lifetime;
    while (true) {
        if (!m_shouldReconnect || m_reconnectPausedForAuthFailure)
            break;
        ++m_reconnectAttempts;
        if (m_reconnectAttempts > m_timings.maxReconnectAttempts) {
            m_logger.error(QStringLiteral("gateway reconnect: exhausted attempts, giving up"),
                { { QStringLiteral("attempts"), m_timings.maxReconnectAttempts } });
            break;
        }
        const double delay = m_backoffMs;
        m_backoffMs = std::min(2 * delay, m_timings.maxBackoffMs);
        m_logger.info(QStringLiteral("gateway reconnect attempt"),
            { { QStringLiteral("attempt"), m_reconnectAttempts },
                { QStringLiteral("of"), m_timings.maxReconnectAttempts },
                { QStringLiteral("inSeconds"), delay / 1000 } });
        const bool slept = co_await sleepMs(delay, token);
        if (!slept || !self || !m_alive)
            co_return;
        if (!m_shouldReconnect || m_reconnectPausedForAuthFailure)
            break;
        try {
            co_await connect();
            if (!self || !m_alive)
                co_return;
            break;
        } catch (...) {
            const auto error = std::current_exception();
            if (!self || !m_alive)
                co_return;
            if (m_auth.shouldPauseReconnectAfterAuthFailure(error)) {
                m_reconnectPausedForAuthFailure = true;
                m_logger.error(QStringLiteral("gateway reconnect paused for non-recoverable auth failure"),
                    { { QStringLiteral("error"), GatewayErrors::describe(error) } });
                break;
            }
            m_logger.error(QStringLiteral("gateway reconnect failed"),
                { { QStringLiteral("error"),
                    GatewayErrors::describe(wrap(error, QStringLiteral("gateway reconnect"))) } });
        }
    }
    m_reconnectRunning = false;
}

QCoro::Task<void> GatewayChannelActor::shutdown()
{
    ++m_shutdowns;
    m_shouldReconnect = false;
    m_connected = false;
    for (auto *token : { &m_watchdogToken, &m_tickToken, &m_keepaliveToken }) {
        if (*token) {
            (*token)->cancel();
            token->reset();
        }
    }
    if (m_task) {
        m_task.cancel(1001);
        m_task = WebSocketTaskBox();
    }
    failPending(shutdownError());
    finishConnectWaiters(shutdownError());
    co_return;
}

} // namespace vantrel
