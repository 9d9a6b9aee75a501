#pragma once
// Whether the notification settings of this process can be asked for.

#include <QString>

#include <optional>

namespace vantrel::PermissionEnvironmentSupport {

// Only for an installed application: a non-empty identifier and the package type "APPL".
bool canQueryNotificationSettings(
    const std::optional<QString> &bundleIdentifier, const std::optional<QString> &packageType);

} // namespace vantrel::PermissionEnvironmentSupport
