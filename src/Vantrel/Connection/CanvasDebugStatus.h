#pragma once
// The canvas panel's debug line, which shows the link state: refreshed on every assignment of
// the control channel's state. Until the canvas is installed as the shared instance, nothing.

#include <memory>

namespace vantrel {

class CanvasDebugStatus
{
public:
    virtual ~CanvasDebugStatus() = default;
    virtual void refreshDebugStatus() = 0;

    static CanvasDebugStatus &shared();
};

} // namespace vantrel
