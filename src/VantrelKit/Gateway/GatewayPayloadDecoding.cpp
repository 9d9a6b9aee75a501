#include "VantrelKit/Gateway/GatewayPayloadDecoding.h"

#include "VantrelKit/Text/NonEmptyText.h"

namespace vantrel::GatewayConnectChallengeSupport {

std::optional<QString> nonce(const std::optional<protocol::AnyCodable::Object> &payload)
{
    if (!payload || payload->empty())
        return std::nullopt;
    const auto it = payload->find(QStringLiteral("nonce"));
    if (it == payload->end() || !it->second.isString())
        return std::nullopt;
    return nonEmpty(it->second.asString());
}

} // namespace vantrel::GatewayConnectChallengeSupport
