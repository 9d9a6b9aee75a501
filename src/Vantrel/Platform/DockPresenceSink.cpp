#include "DockPresenceSink.h"

namespace vantrel {

std::shared_ptr<DockPresenceSink> DockPresenceSink::makeDefault()
{
    return std::make_shared<RecordingDockPresenceSink>();
}

} // namespace vantrel
