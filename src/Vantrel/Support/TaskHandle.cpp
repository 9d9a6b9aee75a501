#include "TaskHandle.h"

namespace vantrel {

void TaskHandle::cancel()
{
    m_cancelled = true;
    Q_EMIT wake();
}

} // namespace vantrel
