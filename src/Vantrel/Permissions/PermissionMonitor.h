#pragma once
// Keeps one map of the permissions the app holds, fresh while somebody looks at it.
//
// Views register while they are visible; while at least one is registered the monitor reads
// every capability once per tick (1 s), skipping a tick while a check is still running or
// when the previous check finished less than 0.5 s before (by the injected clock). The first
// registration checks at once. It only reads: it never prompts and opens nothing.
// statusChanged() fires only when the map really changes.
//
// `poll` false (tests) keeps the immediate and forced checks and creates no timer.
//
// Main thread.

#include "PermissionStatus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace vantrel {

class PermissionMonitor : public QObject
{
    Q_OBJECT
public:
    using StatusReader = std::function<QCoro::Task<PermissionStatusMap>(QList<Capability>)>;
    // Milliseconds on a monotonic scale.
    using Clock = std::function<qint64()>;

    struct Options
    {
        StatusReader read;
        Clock now;
        int tickIntervalMs = 1000;
        bool poll = true;
    };
    static constexpr qint64 minimumCheckIntervalMs = 500;

    // Reads through the shared permission manager on the monotonic clock.
    static Options live(bool poll = true);

    explicit PermissionMonitor(Options options, QObject *parent = nullptr);
    static PermissionMonitor &shared();

    const PermissionStatusMap &status() const { return m_status; }

    // One more observer; the first starts monitoring. ("register" is a C++ keyword.)
    void registerObserver();
    // One observer less; the last stops monitoring. Extra calls are ignored.
    void unregisterObserver();
    // Refreshes the map now; unforced checks may be skipped (see above). Dropped while
    // another check runs.
    QCoro::Task<void> checkStatus(bool force);

    int registrations() const { return m_registrations; }
    bool isPolling() const { return m_timer.isActive(); }
    bool isChecking() const { return m_isChecking; }

Q_SIGNALS:
    void statusChanged();

private:
    void startMonitoring();

    Options m_options;
    PermissionStatusMap m_status;
    QTimer m_timer;
    bool m_isChecking = false;
    int m_registrations = 0;
    std::optional<qint64> m_lastCheck;
};

} // namespace vantrel
