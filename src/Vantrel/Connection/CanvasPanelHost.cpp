#include "Vantrel/Connection/CanvasPanelHost.h"

namespace vantrel {

namespace {

struct NoCanvasPanel final : CanvasPanelHost
{
    void hideCanvas() override { }
};

std::shared_ptr<CanvasPanelHost> &slot()
{
    static std::shared_ptr<CanvasPanelHost> host = std::make_shared<NoCanvasPanel>();
    return host;
}

} // namespace

CanvasPanelHost &CanvasPanelHost::shared()
{
    return *slot();
}

void CanvasPanelHost::setShared(std::shared_ptr<CanvasPanelHost> host)
{
    slot() = host ? std::move(host) : std::make_shared<NoCanvasPanel>();
}

} // namespace vantrel
