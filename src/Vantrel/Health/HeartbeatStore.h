#pragma once
// The gateway's most recent heartbeat, for the settings ("Last heartbeat: sent · 2m ago") and
// the status menu. It follows the control channel's pushed heartbeats and asks the gateway
// once at start ("last-heartbeat") so that the value is known before the next push.
//
// Every failure is silent: a push that does not decode is dropped; a failed first fetch is not
// retried. A fetch answer never replaces a heartbeat pushed while it was out unless it is newer.
// Main thread only.

#include "Vantrel/Connection/ControlHeartbeatEvent.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

class ControlChannel;

class HeartbeatStore : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // Whose controlHeartbeat signal to follow; unset: the shared control channel.
        ControlChannel *channel = nullptr;
        // The first fetch; unset: the channel's lastHeartbeat().
        std::function<QCoro::Task<std::optional<ControlHeartbeatEvent>>()> lastHeartbeat;
    };

    // Starts listening and starts the first fetch.
    explicit HeartbeatStore(Dependencies dependencies, QObject *parent = nullptr);

    static HeartbeatStore *current();

    const std::optional<ControlHeartbeatEvent> &lastEvent() const { return m_lastEvent; }

    // A pushed heartbeat as the JSON bytes of one ControlHeartbeatEvent; others are ignored.
    void handleHeartbeat(const QByteArray &json);

Q_SIGNALS:
    void lastEventChanged();

private:
    QCoro::Task<void> initialFetch();
    void setLastEvent(ControlHeartbeatEvent event);

    Dependencies m_deps;
    std::optional<ControlHeartbeatEvent> m_lastEvent;
};

} // namespace vantrel
