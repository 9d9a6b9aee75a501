#pragma once
// The sessions list over the gateway connection: one "sessions.list" request, decoded into a
// snapshot sorted newest first. Keeps nothing between calls.
//
// Errors: throws SessionLoadError (gatewayUnavailable for a failed request, decodeFailed for a
// payload that does not decode), or CancelledError when the caller's token fires.

#include "Vantrel/Sessions/SessionLoading.h"

#include <QByteArray>

namespace vantrel {

class GatewayConnection;

class GatewaySessionLoader : public SessionListLoading
{
public:
    explicit GatewaySessionLoader(GatewayConnection &connection)
        : m_connection(connection)
    {
    }

    QCoro::Task<SessionStoreSnapshot> loadSnapshot(std::optional<int> activeMinutes, std::optional<int> limit,
        bool includeGlobal, bool includeUnknown, CancellationToken token) override;

    // The payload of "sessions.list" as a snapshot; throws SessionLoadError (decodeFailed).
    static SessionStoreSnapshot decodeSnapshot(const QByteArray &payload);
    // The error of a failed request as the user reads it.
    static SessionLoadError unavailable(const QString &requestError);

    // The default session store file: "sessions/sessions.json" in the state folder, worked out
    // on first use and kept for the life of the process (tests reset it).
    static QString defaultStorePath();
    static void resetDefaultStorePathForTesting();

    static constexpr const char *defaultModel = "claude-opus-4-6";
    static constexpr qint64 defaultContextTokens = 200000;

private:
    GatewayConnection &m_connection;
};

} // namespace vantrel
