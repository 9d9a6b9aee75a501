#pragma once
// The runs a chat surface waits for: each is armed with a time limit when it starts and
// forgotten when its last event arrives. It also remembers, boundedly, runs that ended
// while they were not pending, since the gateway may finish a run before chat.send returns
// its id. Main thread only; the limit is given by the owner so tests can shorten it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <map>
#include <set>

namespace vantrel::chat {

class ChatPendingRuns : public QObject
{
    Q_OBJECT
public:
    explicit ChatPendingRuns(qint64 timeoutMs, QObject *parent = nullptr);
    ~ChatPendingRuns() override;

    const std::set<QString> &runs() const { return m_pendingRuns; }
    int count() const { return m_pendingRunCount; }

    void addPendingRun(const QString &runId);
    void clearPendingRun(const QString &runId);
    void clearPendingRuns();

    void rememberEndedRun(const QString &runId);
    bool endedRecently(const QString &runId) const { return m_recentlyEndedRuns.contains(runId); }
    void forgetEndedRuns() { m_recentlyEndedRuns.clear(); }

Q_SIGNALS:
    void countChanged();
    // A run's limit passed before it ended; it is no longer pending.
    void timedOut(const QString &runId);

private:
    void armPendingRunTimeout(const QString &runId);
    void onRunTimedOut(const QString &runId, QTimer *timer);

    const qint64 m_timeoutMs;
    int m_pendingRunCount = 0;
    std::set<QString> m_pendingRuns;
    std::map<QString, QPointer<QTimer>> m_pendingRunTimers;
    QList<QString> m_recentlyEndedRuns;
};

} // namespace vantrel::chat
