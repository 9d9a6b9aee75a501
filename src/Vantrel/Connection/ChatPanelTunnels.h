#pragma once
// The chat panel's owner as a mode change sees it: closes the panel and forgets its session
// keys. Until the chat windows install their owner as the shared instance, nothing happens.

#include <memory>

namespace vantrel {

class ChatPanelTunnels
{
public:
    virtual ~ChatPanelTunnels() = default;
    virtual void resetTunnels() = 0;

    static ChatPanelTunnels &shared();
};

} // namespace vantrel
