// The stand-ins for the services that the control channel and the mode coordinator call in
// parts of the app built later: each does nothing until the real one installs itself.

#include "Vantrel/Connection/AgentEventSink.h"
#include "Vantrel/Connection/CanvasDebugStatus.h"
#include "Vantrel/Connection/ChatPanelTunnels.h"
#include "Vantrel/Connection/NodesErrorSink.h"
#include "Vantrel/Connection/PresenceBeacon.h"
#include "Vantrel/Connection/WorkActivitySink.h"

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

template<typename Interface, typename Fallback> std::shared_ptr<Interface> &neighbourSlot()
{
    static std::shared_ptr<Interface> current = std::make_shared<Fallback>();
    return current;
}

template<typename Interface, typename Fallback> void install(std::shared_ptr<Interface> next)
{
    neighbourSlot<Interface, Fallback>() = next ? std::move(next) : std::make_shared<Fallback>();
}

} // namespace

AgentEventSink &AgentEventSink::shared()
{
    return *neighbourSlot<AgentEventSink, NoAgentEvents>();
}
void AgentEventSink::setShared(std::shared_ptr<AgentEventSink> sink)
{
    install<AgentEventSink, NoAgentEvents>(std::move(sink));
}

WorkActivitySink &WorkActivitySink::shared()
{
    return *neighbourSlot<WorkActivitySink, NoWorkActivity>();
}
void WorkActivitySink::setShared(std::shared_ptr<WorkActivitySink> sink)
{
    install<WorkActivitySink, NoWorkActivity>(std::move(sink));
}

PresenceBeacon &PresenceBeacon::shared()
{
    return *neighbourSlot<PresenceBeacon, NoPresence>();
}
void PresenceBeacon::setShared(std::shared_ptr<PresenceBeacon> beacon)
{
    install<PresenceBeacon, NoPresence>(std::move(beacon));
}

CanvasDebugStatus &CanvasDebugStatus::shared()
{
    return *neighbourSlot<CanvasDebugStatus, ConnectionNeighboursNoCanvas>();
}
void CanvasDebugStatus::setShared(std::shared_ptr<CanvasDebugStatus> status)
{
    install<CanvasDebugStatus, ConnectionNeighboursNoCanvas>(std::move(status));
}

ChatPanelTunnels &ChatPanelTunnels::shared()
{
    return *neighbourSlot<ChatPanelTunnels, NoChatPanel>();
}
void ChatPanelTunnels::setShared(std::shared_ptr<ChatPanelTunnels> owner)
{
    install<ChatPanelTunnels, NoChatPanel>(std::move(owner));
}

NodesErrorSink &NodesErrorSink::shared()
{
    return *neighbourSlot<NodesErrorSink, NoNodesList>();
}
void NodesErrorSink::setShared(std::shared_ptr<NodesErrorSink> sink)
{
    install<NodesErrorSink, NoNodesList>(std::move(sink));
}

} // namespace vantrel
