#include "VantrelKit/Gateway/GatewayPayloadDecoding.h"

namespace vantrel::GatewayConnectChallengeSupport {

std::optional<QString> nonce(const std::optional<protocol::AnyCodable::Object> &payload)
{
    if (!payload || payload->empty())
        return std::nullopt;
    const auto it = payload->find(QStringLiteral("nonce"));
    if (it == payload->end() || !it->second.isString())
        return std::nullopt;
    const QString trimmed = it->second.asString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace vantrel::GatewayConnectChallengeSupport
