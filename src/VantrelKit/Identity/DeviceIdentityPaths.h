#pragma once
// Where the device identity and the device tokens live.

#include <QString>

namespace vantrel::DeviceIdentityPaths {

// VANTREL_STATE_DIR (trimmed, when not empty), else "Vantrel" in the per-user data folder,
// else "vantrel" in the temporary folder. Resolved on every call; never created here.
QString stateDirURL();
// The folder "identity" inside the state directory.
QString identityDir();

} // namespace vantrel::DeviceIdentityPaths
