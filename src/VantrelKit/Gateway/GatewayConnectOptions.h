#pragma once
// How the channel presents itself in its "connect" request, and which credential it used.

#include "VantrelProtocol/RecordCoding.h"

#include <QStringList>

#include <map>
#include <optional>

namespace vantrel {

struct GatewayConnectOptions
{
    QString role;
    QStringList scopes;
    QStringList caps;
    QStringList commands;
    std::map<QString, bool> permissions;
    QString clientId;
    QString clientMode;
    std::optional<QString> clientDisplayName;
    bool includeDeviceIdentity = true;

    // Operator role, the five operator scopes, "vantrel-macos" in mode "ui", device identity on.
    static GatewayConnectOptions defaults();
};

enum class GatewayAuthSource { deviceToken, sharedToken, bootstrapToken, password, none };

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::GatewayAuthSource, { vantrel::GatewayAuthSource::deviceToken, "device-token" },
    { vantrel::GatewayAuthSource::sharedToken, "shared-token" },
    { vantrel::GatewayAuthSource::bootstrapToken, "bootstrap-token" },
    { vantrel::GatewayAuthSource::password, "password" }, { vantrel::GatewayAuthSource::none, "none" })
