#pragma once
// One inotify stream over a list of folders (or files), a filter over each batch of event
// paths, and a change callback that fires once per burst: coalesceDelay after the first
// accepted batch, absorbing every batch that arrives meanwhile.
//
// Events of a folder are reported as "<folder>/<name>", events of the watched path itself
// as that path. Watches are not recursive. Everything, the callback included, runs on the
// thread this object lives on (its owner hops elsewhere if it must).

#include <QObject>
#include <QStringList>

#include <functional>
#include <map>

class QSocketNotifier;

namespace vantrel {

class CoalescingFSEventsWatcher : public QObject
{
    Q_OBJECT
public:
    using ShouldNotify = std::function<bool(int eventCount, const QStringList &eventPaths)>;
    using OnChange = std::function<void()>;

    CoalescingFSEventsWatcher(QStringList paths, QString queueLabel, int coalesceDelayMs, ShouldNotify shouldNotify,
        OnChange onChange, QObject *parent = nullptr);
    ~CoalescingFSEventsWatcher() override;

    // Starts the stream; idempotent. False when no path could be watched (it stays stopped).
    bool startStream();
    // Tears the stream down; idempotent. A callback already scheduled still runs.
    void stopStream();
    bool isRunning() const { return m_fd >= 0; }

    const QStringList &paths() const { return m_paths; }
    const QString &queueLabel() const { return m_queueLabel; }
    int coalesceDelayMs() const { return m_coalesceDelayMs; }

private:
    void readEvents();
    void handleBatch(const QStringList &eventPaths);

    QStringList m_paths;
    QString m_queueLabel;
    int m_coalesceDelayMs;
    ShouldNotify m_shouldNotify;
    OnChange m_onChange;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::map<int, QString> m_watches; // watch descriptor to watched path
    bool m_pending = false;
};

} // namespace vantrel
