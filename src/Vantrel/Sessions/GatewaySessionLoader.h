#pragma once
// The sessions list through the control channel: one "sessions.list" request, decoded into a
// snapshot sorted newest first. The channel marks its link by the request's outcome (connected,
// or degraded with the text this loader reports). Keeps nothing between calls.
//
// Errors: throws SessionLoadError (gatewayUnavailable with the channel's text for a failed
// request, decodeFailed for a payload that does not decode), or CancelledError when the
// caller's token fires.

#include "Vantrel/Sessions/SessionLoading.h"

#include <QByteArray>

namespace vantrel {

class ControlChannel;

class GatewaySessionLoader : public SessionListLoading
{
public:
    explicit GatewaySessionLoader(ControlChannel &channel)
        : m_channel(channel)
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
    ControlChannel &m_channel;
};

} // namespace vantrel
