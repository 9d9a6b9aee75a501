#include "UpdaterProviding.h"

namespace vantrel {

void UpdateStatus::setIsUpdateReady(bool ready)
{
    if (m_isUpdateReady == ready)
        return;
    m_isUpdateReady = ready;
    Q_EMIT isUpdateReadyChanged();
}

UpdateStatus &UpdateStatus::disabled()
{
    static UpdateStatus status;
    return status;
}

std::unique_ptr<UpdaterProviding> makeUpdaterController()
{
    // No signed, self-updating distribution exists for this platform.
    return std::make_unique<DisabledUpdaterController>();
}

} // namespace vantrel
