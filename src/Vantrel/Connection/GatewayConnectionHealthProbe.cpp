#include "Vantrel/Connection/GatewayConnectionHealthProbe.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/UrlLoadingError.h"

namespace vantrel {

namespace {
constexpr int policyViolation = 1008; // the WebSocket close code of a refused client
}

GatewayConnectionHealthProbe::GatewayConnectionHealthProbe(GatewayConnection *connection)
    : m_connection(connection)
{
}

QCoro::Task<GatewayHealthProbeResult> GatewayConnectionHealthProbe::health(int timeoutMs)
{
    GatewayConnection &connection = m_connection ? *m_connection : GatewayConnection::shared();
    std::exception_ptr error;
    try {
        const QByteArray payload
            = co_await connection.request(QStringLiteral("health"), std::nullopt, std::optional<double>(timeoutMs));
        co_return GatewayHealthProbeResult::success(payload);
    } catch (...) {
        error = std::current_exception();
    }
    co_return failure(error);
}

GatewayHealthProbeResult GatewayConnectionHealthProbe::failure(const std::exception_ptr &error)
{
    GatewayHealthProbeResult result = GatewayHealthProbeResult::failure(GatewayErrors::describe(error));
    try {
        std::rethrow_exception(error);
    } catch (const GatewayTransportError &e) {
        const bool closeCode = e.domain() == QLatin1String(GatewayTransportError::socketDomain) && e.code() >= 1000;
        result.errorDomain = closeCode ? QString::fromLatin1(GatewayTransportError::gatewayDomain) : e.domain();
        result.errorCode = e.code();
    } catch (const GatewayConnectAuthError &) {
        // A refused handshake is the gateway's policy refusal of our credentials.
        result.errorDomain = QString::fromLatin1(GatewayTransportError::gatewayDomain);
        result.errorCode = policyViolation;
    } catch (const GatewayError &) {
        result.errorDomain = QString::fromLatin1(GatewayTransportError::gatewayDomain);
    } catch (...) {
    }
    result.dataNotAllowed = UrlLoadingError::classify(error) == UrlLoadingErrorCode::dataNotAllowed;
    return result;
}

} // namespace vantrel
