#include "Vantrel/Connection/CanvasPanelHost.h"

namespace vantrel {

namespace {

struct NoCanvasPanel final : CanvasPanelHost
{
    void hideCanvas() override { }
};

std::shared_ptr<CanvasPanelHost> &canvasPanelHostSlot()
{
    static std::shared_ptr<CanvasPanelHost> host = std::make_shared<NoCanvasPanel>();
    return host;
}

} // namespace

CanvasPanelHost &CanvasPanelHost::shared()
{
    return *canvasPanelHostSlot();
}

void CanvasPanelHost::setShared(std::shared_ptr<CanvasPanelHost> host)
{
    canvasPanelHostSlot() = host ? std::move(host) : std::make_shared<NoCanvasPanel>();
}

} // namespace vantrel
