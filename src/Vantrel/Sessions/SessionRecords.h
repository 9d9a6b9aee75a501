#pragma once
// The sessions list as the status menu and the context card read it.

#include "Vantrel/Config/VantrelRuntimeState.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

struct SessionTokenStats
{
    qint64 input = 0;
    qint64 output = 0;
    qint64 total = 0;
    qint64 contextTokens = 0;

    // "999", "1.5k", "12k".
    static QString formatKTokens(qint64 value);
};

struct SessionRow
{
    QString id;
    QString key;
    std::optional<QString> displayName;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> sessionId;
    std::optional<QString> thinkingLevel;
    std::optional<QString> verboseLevel;
    SessionTokenStats tokens;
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
    QList<SessionRow> rows; // in the gateway's order
};

} // namespace vantrel
