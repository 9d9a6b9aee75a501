// The stand-ins for the services that the control channel and the mode coordinator call in
// parts of the app built later: each does nothing until the real one is installed as the
// interface's shared instance.

#include "Vantrel/Connection/AgentEventSink.h"
#include "Vantrel/Connection/CanvasDebugStatus.h"
#include "Vantrel/Connection/ChatPanelTunnels.h"
#include "Vantrel/Connection/NodesErrorSink.h"
#include "Vantrel/Connection/PresenceBeacon.h"
#include "Vantrel/Connection/WorkActivitySink.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

namespace {

struct NoAgentEvents final : AgentEventSink
{
    void append(const ControlAgentEvent &) override { }
};

struct NoWorkActivity final : WorkActivitySink
{
    void handleJob(const QString &, const QString &) override { }
    void handleTool(const QString &, const QString &, const std::optional<QString> &, const std::optional<QString> &,
        const std::optional<protocol::AnyCodable::Object> &) override
    {
    }
};

struct NoPresence final : PresenceBeacon
{
    void sendImmediate(const QString &) override { }
};

struct ConnectionNeighboursNoCanvas final : CanvasDebugStatus
{
    void refreshDebugStatus() override { }
};

struct NoChatPanel final : ChatPanelTunnels
{
    void resetTunnels() override { }
};

struct NoNodesList final : NodesErrorSink
{
    void setLastError(const std::optional<QString> &) override { }
};

template<typename Interface, typename StandIn> Interface &installedOr()
{
    static StandIn standIn;
    return SharedInstance<Interface>::getOr(standIn);
}

} // namespace

AgentEventSink &AgentEventSink::shared()
{
    return installedOr<AgentEventSink, NoAgentEvents>();
}

WorkActivitySink &WorkActivitySink::shared()
{
    return installedOr<WorkActivitySink, NoWorkActivity>();
}

PresenceBeacon &PresenceBeacon::shared()
{
    return installedOr<PresenceBeacon, NoPresence>();
}

CanvasDebugStatus &CanvasDebugStatus::shared()
{
    return installedOr<CanvasDebugStatus, ConnectionNeighboursNoCanvas>();
}

ChatPanelTunnels &ChatPanelTunnels::shared()
{
    return installedOr<ChatPanelTunnels, NoChatPanel>();
}

NodesErrorSink &NodesErrorSink::shared()
{
    return installedOr<NodesErrorSink, NoNodesList>();
}

} // namespace vantrel
