#pragma once
// The hosted ("cloud") gateway's endpoint and shared token. They are deployment settings in
// the user defaults with built-in defaults, so a deployment can change them without a new
// build. Neither is ever logged or shown.

#include <QString>

namespace vantrel {

class UserDefaults;

namespace HostedGateway {

QString endpoint(const UserDefaults &defaults);
QString token(const UserDefaults &defaults);

} // namespace HostedGateway
} // namespace vantrel
