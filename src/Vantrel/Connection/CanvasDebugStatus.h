#pragma once
// The canvas panel's debug line, which shows the link state: refreshed on every assignment of
// the control channel's state. Until the canvas installs itself with setShared(), nothing.

#include <memory>

namespace vantrel {

class CanvasDebugStatus
{
public:
    virtual ~CanvasDebugStatus() = default;
    virtual void refreshDebugStatus() = 0;

    static CanvasDebugStatus &shared();
    static void setShared(std::shared_ptr<CanvasDebugStatus> status);
};

} // namespace vantrel
