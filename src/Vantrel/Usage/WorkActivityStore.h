#pragma once
// What the agent is doing right now, session by session: at most one running job and one
// running tool per session, one current session (the main session takes precedence), and the
// icon state that follows from it. The control channel routes the gateway's job and tool
// events here (as its WorkActivitySink); the main session's key comes from each hello. The
// status item only reads it.
//
// Main thread only. Nothing fails: unknown job states end a session's work, unknown tool
// phases count as a tool's end (after a 2 s grace period).

#include "Vantrel/Connection/WorkActivitySink.h"
#include "Vantrel/Usage/WorkActivitySource.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QDateTime>
#include <QHash>

#include <functional>

namespace vantrel {

class WorkActivityStore : public WorkActivitySource, public WorkActivitySink
{
    Q_OBJECT
public:
    struct Activity
    {
        QString sessionKey;
        SessionRole role = SessionRole::other;
        ActivityKind kind = ActivityKind::job();
        QString label;
        QDateTime startedAt;
        QDateTime lastUpdate;
        friend bool operator==(const Activity &, const Activity &) = default;
    };

    struct Options
    {
        int toolResultGraceMs = 2000;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit WorkActivityStore(QObject *parent = nullptr);
    explicit WorkActivityStore(Options options, QObject *parent = nullptr);

    void handleJob(const QString &sessionKey, const QString &state) override;
    void handleTool(const QString &sessionKey, const QString &phase, const std::optional<QString> &name,
        const std::optional<QString> &meta, const std::optional<protocol::AnyCodable::Object> &args) override;
    void setMainSessionKey(const QString &key);
    void resolveIconState(IconOverrideSelection override);

    // WorkActivitySource
    IconState iconState() const override { return m_iconState; }
    std::optional<WorkActivity> current() const override;
    std::optional<QString> lastToolLabel() const override { return m_lastToolLabel; }
    QString mainSessionKey() const override { return m_mainSessionKey; }

    const std::optional<Activity> &currentActivity() const { return m_current; }
    std::optional<QDateTime> lastToolUpdatedAt() const { return m_lastToolUpdatedAt; }

    static ToolKind mapToolKind(const std::optional<QString> &name);
    static QString buildLabel(const std::optional<QString> &name, const std::optional<QString> &meta,
        const std::optional<protocol::AnyCodable::Object> &args);

private:
    Activity makeRecord(const QString &sessionKey, ActivityKind kind, const QString &label) const;
    void updateCurrentSession(const Activity &record);
    void clearTool(const QString &sessionKey);
    void clearJob(const QString &sessionKey);
    void clearEntry(QHash<QString, Activity> &table, const QString &sessionKey);
    bool isActive(const QString &sessionKey) const;
    void pickNextSession();
    void refreshDerivedState();
    IconState deriveIconState() const;

    Options m_options;
    std::optional<Activity> m_current;
    IconState m_iconState = IconState::idle();
    std::optional<QString> m_lastToolLabel;
    std::optional<QDateTime> m_lastToolUpdatedAt;
    QHash<QString, Activity> m_jobs;
    QHash<QString, Activity> m_tools;
    std::optional<QString> m_currentSessionKey;
    QHash<QString, qint64> m_toolSeqBySession;
    QString m_mainSessionKey = QStringLiteral("agent:main:main");
};

} // namespace vantrel
