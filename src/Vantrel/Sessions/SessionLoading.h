#pragma once
// What the status menu needs of the sessions service: the list, message previews and the
// session commands. The gateway-backed implementations live with the sessions service; the
// menu only sees these interfaces.
//
// Errors: loads and commands are coroutines that throw SessionLoadError (or the request's
// own error); previews never throw.

#include "Vantrel/Sessions/SessionRecords.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Errors/VantrelError.h"

#include <QCoroTask>

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

class SessionLoadError : public VantrelError
{
public:
    enum class Kind { gatewayUnavailable, decodeFailed, other };
    SessionLoadError(Kind kind, QString message)
        : VantrelError(QStringLiteral("session load failed"))
        , m_kind(kind)
        , m_message(std::move(message))
    {
    }
    Kind kind() const { return m_kind; }
    QString message() const override { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

class SessionListLoading
{
public:
    virtual ~SessionListLoading() = default;
    virtual QCoro::Task<SessionStoreSnapshot> loadSnapshot(std::optional<int> activeMinutes, std::optional<int> limit,
        bool includeGlobal, bool includeUnknown, CancellationToken token)
        = 0;
};

struct SessionPreviewItem
{
    QString id;
    QString role;
    QString text;
};

struct SessionMenuPreviewSnapshot
{
    enum class Status { loading, ready, empty, error };
    QList<SessionPreviewItem> items; // newest first
    Status status = Status::loading;
    QString errorText; // for Status::error
};

class SessionPreviewLoading
{
public:
    virtual ~SessionPreviewLoading() = default;
    virtual QCoro::Task<SessionMenuPreviewSnapshot> load(QString sessionKey, int maxItems, CancellationToken token) = 0;
    virtual QCoro::Task<void> prewarm(QList<QString> sessionKeys, int maxItems, CancellationToken token) = 0;
};

// The session commands; each throws on failure.
class SessionCommands
{
public:
    virtual ~SessionCommands() = default;
    // A level that is given but empty is sent as null; one not given is not sent.
    virtual QCoro::Task<void> patchSession(QString key, std::optional<QString> thinking, std::optional<QString> verbose)
        = 0;
    virtual QCoro::Task<void> resetSession(QString key) = 0;
    virtual QCoro::Task<void> compactSession(QString key, int maxLines) = 0;
    virtual QCoro::Task<void> deleteSession(QString key) = 0;
    virtual void openSessionLog(QString sessionId, QString storePath) = 0;
};

} // namespace vantrel
