#pragma once
// Typed records from free-form payloads, and the nonce of a connect challenge.

#include "VantrelKit/Async/AsyncTimeout.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

// A payload that does not decode; the caller may wrap it in GatewayDecodingError.
class PayloadDecodingError : public VantrelError
{
public:
    explicit PayloadDecodingError(const protocol::DecodingError &error)
        : VantrelError(error.description())
        , m_error(error)
    {
    }
    QString message() const override { return m_error.description(); }
    const protocol::DecodingError &error() const { return m_error; }

private:
    protocol::DecodingError m_error;
};

namespace GatewayPayloadDecoding {

template<typename T> T decode(const protocol::AnyCodable &payload)
{
    protocol::DecodingError error;
    auto value = T::fromJson(payload, &error);
    if (!value)
        throw PayloadDecodingError(error);
    return std::move(*value);
}

template<typename T> std::optional<T> decodeIfPresent(const std::optional<protocol::AnyCodable> &payload)
{
    if (!payload)
        return std::nullopt;
    return decode<T>(*payload);
}

} // namespace GatewayPayloadDecoding

namespace GatewayConnectChallengeSupport {

// The trimmed, non-empty "nonce" string of a challenge payload.
std::optional<QString> nonce(const std::optional<protocol::AnyCodable::Object> &payload);

// Calls `receiveNonce(token)` until it yields a nonce, under a limit (0 or less: none).
template<typename OnTimeout, typename Receive>
QCoro::Task<QString> waitForNonce(
    double timeoutSeconds, OnTimeout onTimeout, Receive receiveNonce, CancellationToken caller = {})
{
    // Named, not a temporary (docs/coroutines.md, rule 3).
    auto loop = [receiveNonce = std::move(receiveNonce)](CancellationToken token) mutable -> QCoro::Task<QString> {
        while (true) {
            token.throwIfCancelled();
            std::optional<QString> nonce = co_await receiveNonce(token);
            if (nonce)
                co_return *nonce;
        }
    };
    QString nonce
        = co_await AsyncTimeout::withTimeout(timeoutSeconds, std::move(onTimeout), std::move(loop), std::move(caller));
    co_return nonce;
}

} // namespace GatewayConnectChallengeSupport
} // namespace vantrel
