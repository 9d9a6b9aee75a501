#include "ChatPendingRuns.h"

#include <algorithm>
#include <climits>

namespace vantrel::chat {

ChatPendingRuns::ChatPendingRuns(qint64 timeoutMs, QObject *parent)
    : QObject(parent)
    , m_timeoutMs(timeoutMs)
{
}

ChatPendingRuns::~ChatPendingRuns()
{
    // Timers are children and die with us; make sure none fires from a pending deletion.
    for (auto &[runId, timer] : m_pendingRunTimers) {
        if (timer)
            timer->stop();
    }
}

void ChatPendingRuns::addPendingRun(const QString &runId)
{
    m_pendingRuns.insert(runId);
    if (m_pendingRunCount != int(m_pendingRuns.size())) {
        m_pendingRunCount = int(m_pendingRuns.size());
        Q_EMIT countChanged();
    }
    armPendingRunTimeout(runId);
}

void ChatPendingRuns::clearPendingRun(const QString &runId)
{
    m_pendingRuns.erase(runId);
    if (auto it = m_pendingRunTimers.find(runId); it != m_pendingRunTimers.end()) {
        if (it->second) {
            it->second->stop();
            it->second->deleteLater();
        }
        m_pendingRunTimers.erase(it);
    }
    if (m_pendingRunCount != int(m_pendingRuns.size())) {
        m_pendingRunCount = int(m_pendingRuns.size());
        Q_EMIT countChanged();
    }
}

void ChatPendingRuns::clearPendingRuns()
{
    for (auto &[runId, timer] : m_pendingRunTimers) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
    m_pendingRunTimers.clear();
    m_pendingRuns.clear();
    if (m_pendingRunCount != 0) {
        m_pendingRunCount = 0;
        Q_EMIT countChanged();
    }
}

void ChatPendingRuns::armPendingRunTimeout(const QString &runId)
{
    if (auto it = m_pendingRunTimers.find(runId); it != m_pendingRunTimers.end()) {
        if (it->second) {
            it->second->stop();
            it->second->deleteLater();
        }
        m_pendingRunTimers.erase(it);
    }
    // A stopped timer never fires, and the handler also checks that it is still the armed
    // one, so a cancelled or replaced timer can never time out a run.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(int(std::clamp<qint64>(m_timeoutMs, 0, INT_MAX)));
    connect(timer, &QTimer::timeout, this, [this, runId, timer] { onRunTimedOut(runId, timer); });
    m_pendingRunTimers[runId] = timer;
    timer->start();
}

void ChatPendingRuns::onRunTimedOut(const QString &runId, QTimer *timer)
{
    const auto it = m_pendingRunTimers.find(runId);
    if (it == m_pendingRunTimers.end() || it->second != timer || !m_pendingRuns.count(runId))
        return;
    clearPendingRun(runId);
    Q_EMIT timedOut(runId);
}

void ChatPendingRuns::rememberEndedRun(const QString &runId)
{
    m_recentlyEndedRuns.append(runId);
    while (m_recentlyEndedRuns.size() > 64)
        m_recentlyEndedRuns.removeFirst();
}

} // namespace vantrel::chat
