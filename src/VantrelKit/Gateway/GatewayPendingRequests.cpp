#include "VantrelKit/Gateway/GatewayPendingRequests.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace vantrel {

class GatewayPendingRequests::Slot
{
public:
    QString id;
    double limitMs = 0;
    std::multimap<qint64, Slot *>::iterator deadline;
    std::coroutine_handle<> waiter;
    std::optional<protocol::ResponseFrame> response;
    std::exception_ptr error;

    bool isSettled() const { return response.has_value() || error; }
};

bool GatewayPendingRequests::Awaiter::await_ready() const noexcept
{
    return m_slot->isSettled();
}

void GatewayPendingRequests::Awaiter::await_suspend(std::coroutine_handle<> waiting) noexcept
{
    m_slot->waiter = waiting;
}

protocol::ResponseFrame GatewayPendingRequests::Awaiter::await_resume()
{
    if (m_slot->error)
        std::rethrow_exception(m_slot->error);
    return std::move(*m_slot->response);
}

GatewayPendingRequests::GatewayPendingRequests(TimeoutError timeoutError, QObject *parent)
    : QObject(parent)
    , m_timeoutError(std::move(timeoutError))
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timerTarget.reset();
        expire();
    });
}

GatewayPendingRequests::Awaiter GatewayPendingRequests::add(const QString &id, double limitMs)
{
    auto slot = std::make_shared<Slot>();
    slot->id = id;
    slot->limitMs = limitMs;
    // Limits past what a timer can wait (about 24 days) wait that long, as a single-shot timer would.
    const qint64 wait = qint64(std::min<double>(std::max(limitMs, 0.0), std::numeric_limits<int>::max()));
    // Ids are fresh UUIDs; should one repeat, the older request can no longer be told apart.
    if (m_byId.contains(id))
        fail(id, m_timeoutError(m_byId.value(id)->limitMs));
    slot->deadline = m_byDeadline.emplace(m_clock.elapsed() + wait, slot.get());
    m_byId.insert(id, slot);
    arm();
    return Awaiter(std::move(slot));
}

std::shared_ptr<GatewayPendingRequests::Slot> GatewayPendingRequests::take(const QString &id)
{
    std::shared_ptr<Slot> slot = m_byId.take(id);
    if (!slot)
        return {};
    m_byDeadline.erase(slot->deadline);
    return slot;
}

bool GatewayPendingRequests::resolve(protocol::ResponseFrame response)
{
    const auto slot = take(response.id);
    if (!slot)
        return false;
    // The timer stays aimed where it was: when it fires early it finds nothing due and aims
    // at the next deadline, which costs less than moving it on every response.
    slot->response.emplace(std::move(response));
    if (const auto waiter = std::exchange(slot->waiter, {}))
        waiter.resume();
    return true;
}

void GatewayPendingRequests::fail(const QString &id, const std::exception_ptr &error)
{
    const auto slot = take(id);
    if (!slot)
        return;
    slot->error = error;
    if (!slot->waiter)
        return; // not awaited yet: the awaiter finds the error at once
    QTimer::singleShot(0, QCoreApplication::instance(), [slot] {
        if (const auto waiter = std::exchange(slot->waiter, {}))
            waiter.resume();
    });
}

void GatewayPendingRequests::failAll(const std::exception_ptr &error)
{
    const QStringList ids = m_byId.keys();
    for (const QString &id : ids)
        fail(id, error);
}

void GatewayPendingRequests::arm()
{
    if (m_byDeadline.empty())
        return; // an aimed timer fires, finds nothing and stops
    const qint64 earliest = m_byDeadline.begin()->first;
    if (m_timerTarget && *m_timerTarget <= earliest)
        return;
    m_timerTarget = earliest;
    m_timer.start(int(std::max<qint64>(earliest - m_clock.elapsed(), 0)));
}

void GatewayPendingRequests::expire()
{
    const qint64 now = m_clock.elapsed();
    QStringList due;
    for (auto it = m_byDeadline.begin(); it != m_byDeadline.end() && it->first <= now; ++it)
        due.append(it->second->id);
    for (const QString &id : due) {
        const auto it = m_byId.constFind(id);
        if (it != m_byId.cend())
            fail(id, m_timeoutError(it.value()->limitMs));
    }
    arm();
}

} // namespace vantrel
