#pragma once
// What deep links reach in the running app: its pause and connection mode, the gateway through
// the app's services, and its dialogs (application-modal without a nested event loop, outside
// text as plain text).

#include "Vantrel/Shell/DeepLinkHandler.h"

#include <memory>

namespace vantrel {

class AppLifecycleServices;

std::shared_ptr<DeepLinkEnvironment> makeAppDeepLinkEnvironment(std::shared_ptr<AppLifecycleServices> services);

} // namespace vantrel
