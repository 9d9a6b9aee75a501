#pragma once
// How the configuration store reaches the gateway: one request, its payload back. The
// shared gateway connection implements it; tests use a fake or an adapter over a channel.

#include "Vantrel/Config/ConfigStoreError.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

class ConfigGatewayRequester
{
public:
    virtual ~ConfigGatewayRequester() = default;

    // Sends one request and returns its payload. Throws ConfigStoreError of kind unreachable
    // when the gateway could not be reached in time, and of kind refused when it answered
    // with an error (keeping the gateway's code, message and details). Arguments are taken
    // by value: the coroutine outlives the caller's expressions.
    virtual QCoro::Task<protocol::AnyCodable> requestValue(
        QString method, std::optional<protocol::AnyCodable::Object> params, int timeoutMs)
        = 0;
};

} // namespace vantrel
