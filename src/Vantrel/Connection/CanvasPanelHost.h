#pragma once
// The canvas panel as settings reach it: put the panel away at once (when "Allow Canvas" is
// switched off). The canvas manager is installed as the shared instance; until then there is no
// panel and hideCanvas() does nothing. Main thread only.

#include <memory>

namespace vantrel {

class CanvasPanelHost
{
public:
    virtual ~CanvasPanelHost() = default;
    // Hides the current panel, if any (remembering a window's frame for its session first).
    virtual void hideCanvas() = 0;

    static CanvasPanelHost &shared();
};

} // namespace vantrel
