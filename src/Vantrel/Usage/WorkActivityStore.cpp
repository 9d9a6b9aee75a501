#include "Vantrel/Usage/WorkActivityStore.h"

#include "Vantrel/Config/VantrelRuntimeState.h"
#include "VantrelKit/ToolDisplay/ToolDisplayRegistry.h"

#include <QTimer>

namespace vantrel {

using protocol::AnyCodable;

WorkActivityStore::WorkActivityStore(QObject *parent)
    : WorkActivityStore(Options {}, parent)
{
}

WorkActivityStore::WorkActivityStore(Options options, QObject *parent)
    : WorkActivitySource(parent)
    , m_options(std::move(options))
{
}

std::optional<WorkActivity> WorkActivityStore::current() const
{
    if (!m_current)
        return std::nullopt;
    return WorkActivity { m_current->role, m_current->label };
}

ToolKind WorkActivityStore::mapToolKind(const std::optional<QString> &name)
{
    if (!name)
        return ToolKind::other;
    const QString lower = name->toLower();
    if (lower == QLatin1String("bash") || lower == QLatin1String("shell"))
        return ToolKind::bash;
    if (lower == QLatin1String("read"))
        return ToolKind::read;
    if (lower == QLatin1String("write"))
        return ToolKind::write;
    if (lower == QLatin1String("edit"))
        return ToolKind::edit;
    if (lower == QLatin1String("attach"))
        return ToolKind::attach;
    return ToolKind::other;
}

QString WorkActivityStore::buildLabel(const std::optional<QString> &name, const std::optional<QString> &meta,
    const std::optional<AnyCodable::Object> &args)
{
    const std::optional<AnyCodable> argsValue = args ? std::optional<AnyCodable>(AnyCodable(*args)) : std::nullopt;
    const auto summary = ToolDisplayRegistry::resolve(name.value_or(QStringLiteral("tool")), argsValue, meta);
    if (const auto detail = summary.detailLine(); detail && !detail->isEmpty())
        return summary.label + QStringLiteral(": ") + *detail;
    return summary.label;
}

WorkActivityStore::Activity WorkActivityStore::makeRecord(
    const QString &sessionKey, ActivityKind kind, const QString &label) const
{
    const QDateTime now = m_options.clock();
    const SessionRole role
        = VantrelRuntimeState::sessionKeysMatch(sessionKey, m_mainSessionKey) ? SessionRole::main : SessionRole::other;
    return { sessionKey, role, kind, label, now, now };
}

void WorkActivityStore::handleJob(const QString &sessionKey, const QString &state)
{
    const QString lower = state.toLower();
    if (lower == QLatin1String("started") || lower == QLatin1String("streaming")) {
        const Activity record = makeRecord(sessionKey, ActivityKind::job(), QStringLiteral("job"));
        m_jobs.insert(sessionKey, record);
        updateCurrentSession(record);
        return;
    }
    clearTool(sessionKey);
    clearJob(sessionKey);
}

void WorkActivityStore::handleTool(const QString &sessionKey, const QString &phase, const std::optional<QString> &name,
    const std::optional<QString> &meta, const std::optional<AnyCodable::Object> &args)
{
    if (phase.toLower() == QLatin1String("start")) {
        const QString label = buildLabel(name, meta, args);
        const bool labelChanged = m_lastToolLabel != label;
        m_lastToolLabel = label;
        m_lastToolUpdatedAt = m_options.clock();
        m_toolSeqBySession[sessionKey] += 1;
        const Activity record = makeRecord(sessionKey, ActivityKind::tool(mapToolKind(name)), label);
        m_tools.insert(sessionKey, record);
        updateCurrentSession(record);
        if (labelChanged)
            Q_EMIT changed();
        return;
    }
    // Results are not matched to calls: after the grace period the session's tool goes,
    // unless another tool of the same session started meanwhile.
    const qint64 seq = m_toolSeqBySession.value(sessionKey, 0);
    QTimer::singleShot(m_options.toolResultGraceMs, this, [this, sessionKey, seq] {
        if (m_toolSeqBySession.value(sessionKey, 0) != seq)
            return;
        m_lastToolUpdatedAt = m_options.clock();
        clearTool(sessionKey);
    });
}

void WorkActivityStore::setMainSessionKey(const QString &key)
{
    QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("agent:main:main");
    if (trimmed == m_mainSessionKey)
        return;
    m_mainSessionKey = trimmed;
    if (m_currentSessionKey && !isActive(*m_currentSessionKey))
        pickNextSession();
    refreshDerivedState();
    Q_EMIT changed();
}

void WorkActivityStore::resolveIconState(IconOverrideSelection override)
{
    const IconState next = effectiveIconState(override, deriveIconState());
    if (next == m_iconState)
        return;
    m_iconState = next;
    Q_EMIT changed();
}

bool WorkActivityStore::isActive(const QString &sessionKey) const
{
    return m_jobs.contains(sessionKey) || m_tools.contains(sessionKey);
}

void WorkActivityStore::updateCurrentSession(const Activity &record)
{
    // An active session is never displaced by a non-main one; the main session always wins.
    if (record.role == SessionRole::other && m_currentSessionKey && isActive(*m_currentSessionKey)) {
        refreshDerivedState();
        return;
    }
    m_currentSessionKey = record.sessionKey;
    refreshDerivedState();
}

void WorkActivityStore::clearTool(const QString &sessionKey)
{
    clearEntry(m_tools, sessionKey);
}

void WorkActivityStore::clearJob(const QString &sessionKey)
{
    clearEntry(m_jobs, sessionKey);
}

void WorkActivityStore::clearEntry(QHash<QString, Activity> &table, const QString &sessionKey)
{
    if (!table.remove(sessionKey))
        return;
    if (m_currentSessionKey == sessionKey && !isActive(sessionKey))
        pickNextSession();
    refreshDerivedState();
}

void WorkActivityStore::pickNextSession()
{
    QStringList keys = m_jobs.keys();
    for (const QString &key : m_tools.keys())
        if (!keys.contains(key))
            keys << key;
    for (const QString &key : keys)
        if (VantrelRuntimeState::sessionKeysMatch(key, m_mainSessionKey)) {
            m_currentSessionKey = key;
            return;
        }
    std::optional<QString> best;
    QDateTime bestTime;
    for (const QString &key : keys) {
        QDateTime latest;
        if (const auto it = m_jobs.constFind(key); it != m_jobs.constEnd())
            latest = it->lastUpdate;
        if (const auto it = m_tools.constFind(key);
            it != m_tools.constEnd() && (!latest.isValid() || it->lastUpdate > latest))
            latest = it->lastUpdate;
        if (!best || latest > bestTime) {
            best = key;
            bestTime = latest;
        }
    }
    m_currentSessionKey = best;
}

IconState WorkActivityStore::deriveIconState() const
{
    if (!m_current)
        return IconState::idle();
    return m_current->role == SessionRole::main ? IconState::workingMain(m_current->kind)
                                                : IconState::workingOther(m_current->kind);
}

void WorkActivityStore::refreshDerivedState()
{
    if (m_currentSessionKey && !isActive(*m_currentSessionKey))
        m_currentSessionKey.reset();
    std::optional<Activity> next;
    if (m_currentSessionKey) {
        if (const auto it = m_tools.constFind(*m_currentSessionKey); it != m_tools.constEnd())
            next = *it;
        else if (const auto job = m_jobs.constFind(*m_currentSessionKey); job != m_jobs.constEnd())
            next = *job;
    }
    const bool currentChanged = next != m_current;
    m_current = std::move(next);
    const IconState icon = deriveIconState();
    const bool iconChanged = !(icon == m_iconState);
    m_iconState = icon;
    if (currentChanged || iconChanged)
        Q_EMIT changed();
}

} // namespace vantrel
