#pragma once
// What the pairing prompter tests share: an alert presenter that records and answers on
// command (the real one is a window; its own test runs it offscreen), and a clock whose waits
// end when the test says so.

#include "Vantrel/Pairing/PairingAlertSupport.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include <QObject>

#include <vector>

namespace vantrel::test {

class FakeAlerts : public AlertPresenter
{
public:
    struct Shown
    {
        Handle handle;
        QString message;
        QString informative;
        std::function<void(int)> done;
        bool open = true;
    };
    Handle present(const QString &message, const QString &informative, std::function<void(int)> done) override
    {
        shown.push_back(Shown { next, message, informative, std::move(done) });
        return next++;
    }
    void end(Handle handle) override
    {
        ++ended;
        answer(handle, PairingAlertResponse::endedByApp);
    }
    void closeHost() override { ++hostClosed; }
    void answer(Handle handle, int response)
    {
        for (auto &entry : shown) {
            if (entry.handle == handle && entry.open) {
                entry.open = false;
                auto done = entry.done;
                done(response);
            }
        }
    }
    int openCount() const
    {
        int n = 0;
        for (const auto &entry : shown)
            n += entry.open ? 1 : 0;
        return n;
    }
    const Shown *lastOpen() const
    {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            if (it->open)
                return &*it;
        }
        return nullptr;
    }
    void answerOpen(int response)
    {
        if (const Shown *open = lastOpen())
            answer(open->handle, response);
    }

    std::vector<Shown> shown;
    Handle next = 1;
    int ended = 0;
    int hostClosed = 0;
};

class ManualClock
{
public:
    PairingSleep sleep()
    {
        return [this](std::chrono::milliseconds duration, CancellationToken token) -> QCoro::Task<bool> {
            requested.push_back(int(duration.count()));
            auto promise = AsyncPromise<bool>::create();
            m_pending.push_back({ int(duration.count()), promise });
            token.onCancelled(&m_context, [promise] { promise->resolve(false); });
            const bool passed = co_await promise->wait();
            co_return passed;
        };
    }
    // Ends every wait of that length that is still running; how many.
    int release(int ms)
    {
        int n = 0;
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->ms == ms) {
                if (!it->promise->isSettled())
                    ++n;
                it->promise->resolve(true);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        return n;
    }
    int waiting(int ms) const
    {
        int n = 0;
        for (const auto &entry : m_pending)
            n += entry.ms == ms && !entry.promise->isSettled() ? 1 : 0;
        return n;
    }

    std::vector<int> requested;

private:
    struct Pending
    {
        int ms;
        std::shared_ptr<AsyncPromise<bool>> promise;
    };
    QObject m_context;
    std::vector<Pending> m_pending;
};

} // namespace vantrel::test
