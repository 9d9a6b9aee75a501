#include "PermissionEnvironmentSupport.h"

namespace vantrel::PermissionEnvironmentSupport {

bool canQueryNotificationSettings(
    const std::optional<QString> &bundleIdentifier, const std::optional<QString> &packageType)
{
    return bundleIdentifier && !bundleIdentifier->isEmpty() && packageType == QStringLiteral("APPL");
}

} // namespace vantrel::PermissionEnvironmentSupport
