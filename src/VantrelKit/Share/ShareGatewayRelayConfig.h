#pragma once

#include "VantrelProtocol/RecordCoding.h"

#include <QString>

#include <optional>

namespace vantrel {

// Where the share relay sends shared content. The token and password live in the keychain;
// the stored JSON holds the other fields only.
struct ShareGatewayRelayConfig
{
    QString gatewayURLString;
    std::optional<QString> token;
    std::optional<QString> password;
    QString sessionKey;
    std::optional<QString> deliveryChannel;
    std::optional<QString> deliveryTo;

    friend bool operator==(const ShareGatewayRelayConfig &, const ShareGatewayRelayConfig &) = default;

    VANTREL_RECORD(ShareGatewayRelayConfig, VANTREL_FIELD("gatewayURLString", gatewayURLString),
        VANTREL_FIELD("token", token), VANTREL_FIELD("password", password), VANTREL_FIELD("sessionKey", sessionKey),
        VANTREL_FIELD("deliveryChannel", deliveryChannel), VANTREL_FIELD("deliveryTo", deliveryTo))
};

} // namespace vantrel
