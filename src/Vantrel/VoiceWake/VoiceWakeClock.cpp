#include "VoiceWakeClock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace vantrel {

namespace {

class SystemVoiceWakeClock final : public VoiceWakeClock
{
public:
    SystemVoiceWakeClock() { m_elapsed.start(); }
    double now() const override { return double(m_elapsed.nsecsElapsed()) / 1e9; }
    TimerId after(double delaySeconds, QObject *context, std::function<void()> callback) override
    {
        const TimerId id = m_nextId++;
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, callback = std::move(callback)] {
            m_timers.erase(id);
            timer->deleteLater();
            callback();
        });
        m_timers[id] = timer;
        timer->start(int(std::max(0.0, delaySeconds) * 1000.0 + 0.5));
        return id;
    }
    void cancel(TimerId id) override
    {
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        if (it->second)
            it->second->deleteLater();
        if (it->second)
            it->second->stop();
        m_timers.erase(it);
    }

private:
    QElapsedTimer m_elapsed;
    TimerId m_nextId = 1;
    std::map<TimerId, QPointer<QTimer>> m_timers;
};

} // namespace

std::shared_ptr<VoiceWakeClock> VoiceWakeClock::system()
{
    return std::make_shared<SystemVoiceWakeClock>();
}

VoiceWakeClock::TimerId ManualVoiceWakeClock::after(
    double delaySeconds, QObject *context, std::function<void()> callback)
{
    const TimerId id = m_nextId++;
    m_pending[id] = { m_now + std::max(0.0, delaySeconds), context, std::move(callback) };
    return id;
}

void ManualVoiceWakeClock::advance(double seconds)
{
    const double target = m_now + seconds;
    for (;;) {
        auto next = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->second.due <= target + 1e-9 && (next == m_pending.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_pending.end())
            break;
        Pending due = std::move(next->second);
        m_pending.erase(next);
        m_now = std::max(m_now, due.due);
        if (due.context)
            due.callback();
    }
    m_now = target;
}

} // namespace vantrel
