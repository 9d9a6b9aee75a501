#pragma once
// The sessions list as the status menu, the context card and the sessions pane read it, and
// the short texts every session view shares (token counts, ages, kinds, flags).

#include "Vantrel/Config/VantrelRuntimeState.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

enum class SessionKind { direct, group, global, unknown };

// The kind a session key names: "global", "unknown", group and channel keys; anything else
// is a direct conversation. Case-sensitive.
SessionKind sessionKindFrom(const QString &key);

struct SessionTokenStats
{
    qint64 input = 0;
    qint64 output = 0;
    qint64 total = 0;
    qint64 contextTokens = 0;

    // "999", "1.5k", "10.0k", "12k".
    static QString formatKTokens(qint64 value);
};

struct SessionRow
{
    QString id;
    QString key;
    SessionKind kind = SessionKind::direct;
    std::optional<QString> displayName;
    std::optional<QString> provider;
    std::optional<QString> subject;
    std::optional<QString> room;
    std::optional<QString> space;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> sessionId;
    std::optional<QString> thinkingLevel;
    std::optional<QString> verboseLevel;
    bool systemSent = false;
    bool abortedLastRun = false;
    SessionTokenStats tokens;
    std::optional<QString> model; // the session's own, else the default; the loader fills it

    // The display name when present (even empty), else the key.
    QString title() const { return displayName.value_or(key); }
    // "think low", "verbose on", "system sent", "aborted", in that order.
    QStringList flagLabels() const;
};

struct SessionDefaults
{
    QString model;
    qint64 contextTokens = 0;
};

struct SessionStoreSnapshot
{
    QString storePath;
    SessionDefaults defaults;
    QList<SessionRow> rows; // newest first
};

// "just now" (also for dates in the future), "5m ago", "3h ago", "2d ago"; "unknown" without a
// date. Each step rounds half away from zero.
QString relativeAge(const std::optional<QDateTime> &from, const QDateTime &now);

} // namespace vantrel
