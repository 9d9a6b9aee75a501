#pragma once
// Time for voice wake's timed rules (gate pauses, silence windows, cooldowns, the capture's
// hard stop, restarts): the current moment and one-shot callbacks after a delay. The app uses
// the steady clock and Qt timers; tests advance a manual clock and every due callback runs in
// order, so no test waits for real time.

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace vantrel {

class VoiceWakeClock
{
public:
    using TimerId = quint64;
    virtual ~VoiceWakeClock() = default;
    // Seconds on a monotonic scale.
    virtual double now() const = 0;
    // Calls `callback` once after `delaySeconds` (negative counts as 0) unless cancelled first
    // or `context` is gone. Ids are never 0.
    virtual TimerId after(double delaySeconds, QObject *context, std::function<void()> callback) = 0;
    // Cancelling an id that ran or was cancelled already does nothing.
    virtual void cancel(TimerId id) = 0;

    static std::shared_ptr<VoiceWakeClock> system();
};

// Runs callbacks only when advanced; for tests and benchmarks.
class ManualVoiceWakeClock final : public VoiceWakeClock
{
public:
    double now() const override { return m_now; }
    TimerId after(double delaySeconds, QObject *context, std::function<void()> callback) override;
    void cancel(TimerId id) override { m_pending.erase(id); }
    // Moves time forward, running every callback that falls due in due order (each at its moment).
    void advance(double seconds);
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending
    {
        double due = 0;
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    double m_now = 1000.0;
    TimerId m_nextId = 1;
    std::map<TimerId, Pending> m_pending;
};

} // namespace vantrel
