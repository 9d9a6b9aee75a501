#include "Vantrel/Connection/CanvasPanelHost.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

namespace {

struct NoCanvasPanel final : CanvasPanelHost
{
    void hideCanvas() override { }
};

} // namespace

CanvasPanelHost &CanvasPanelHost::shared()
{
    static NoCanvasPanel none;
    return SharedInstance<CanvasPanelHost>::getOr(none);
}

} // namespace vantrel
