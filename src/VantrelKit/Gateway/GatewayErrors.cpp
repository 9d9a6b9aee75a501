#include "VantrelKit/Gateway/GatewayErrors.h"

#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Text/NonEmptyText.h"

namespace vantrel {

GatewayConnectAuthError::GatewayConnectAuthError(const QString &message, const std::optional<QString> &detailCodeRaw,
    bool canRetryWithDeviceToken, const std::optional<QString> &recommendedNextStepRaw)
    : m_message(nonEmpty(message).value_or(QStringLiteral("gateway connect failed")))
    , m_detailCodeRaw(nonEmpty(detailCodeRaw))
    , m_recommendedNextStepRaw(nonEmpty(recommendedNextStepRaw))
    , m_canRetryWithDeviceToken(canRetryWithDeviceToken)
{
    setWhat(m_message);
}

std::optional<GatewayConnectAuthDetailCode> GatewayConnectAuthError::detail() const
{
    return m_detailCodeRaw ? GatewayErrors::parseDetailCode(*m_detailCodeRaw) : std::nullopt;
}

std::optional<GatewayConnectRecoveryNextStep> GatewayConnectAuthError::recommendedNextStep() const
{
    return m_recommendedNextStepRaw ? GatewayErrors::parseNextStep(*m_recommendedNextStepRaw) : std::nullopt;
}

bool GatewayConnectAuthError::isNonRecoverable() const
{
    using C = GatewayConnectAuthDetailCode;
    const auto code = detail();
    if (!code)
        return false;
    switch (*code) {
    case C::authBootstrapTokenInvalid:
    case C::authTokenMissing:
    case C::authTokenNotConfigured:
    case C::authPasswordMissing:
    case C::authPasswordMismatch:
    case C::authPasswordNotConfigured:
    case C::authRateLimited:
    case C::pairingRequired:
    case C::controlUiDeviceIdentityRequired:
    case C::deviceIdentityRequired:
        return true;
    default:
        return false;
    }
}

GatewayResponseError::GatewayResponseError(const QString &method, const std::optional<QString> &code,
    const std::optional<QString> &message, const std::optional<protocol::AnyCodable::Object> &details)
    : m_method(method)
    , m_code(nonEmpty(code).value_or(QStringLiteral("GATEWAY_ERROR")))
    , m_message(nonEmpty(message).value_or(QStringLiteral("gateway error")))
    , m_details(details.value_or(protocol::AnyCodable::Object()))
{
    setWhat(GatewayResponseError::message());
}

QString GatewayResponseError::message() const
{
    if (m_code == QLatin1String("GATEWAY_ERROR"))
        return m_method + QStringLiteral(": ") + m_message;
    return m_method + QStringLiteral(": [") + m_code + QStringLiteral("] ") + m_message;
}

GatewayDecodingError::GatewayDecodingError(const QString &method, const QString &message)
    : m_method(method)
    , m_message(message)
{
    setWhat(GatewayDecodingError::message());
}

GatewayTransportError::GatewayTransportError(const QString &domain, int code, const QString &description)
    : m_domain(domain)
    , m_code(code)
    , m_description(description)
{
    setWhat(description);
}

GatewayTransportError GatewayTransportError::gateway(int code, const QString &description)
{
    return GatewayTransportError(QString::fromLatin1(gatewayDomain), code, description);
}

namespace GatewayErrors {

QString describe(const std::exception_ptr &error)
{
    return isCancellation(error) ? QString() : describeError(error);
}

QString describe(const std::exception_ptr &error, const QString &fallback)
{
    return isCancellation(error) ? QString::fromUtf8(CancelledError().what()) : describeError(error, fallback);
}

std::exception_ptr wrap(const std::exception_ptr &error, const QString &context)
{
    try {
        std::rethrow_exception(error);
    } catch (const GatewayConnectAuthError &) {
        return error;
    } catch (const GatewayResponseError &) {
        return error;
    } catch (const GatewayDecodingError &) {
        return error;
    } catch (const GatewayTransportError &e) {
        const bool socket = e.domain() == QLatin1String(GatewayTransportError::socketDomain);
        const QString text = e.description().isEmpty()
            ? (socket ? QStringLiteral("cancelled") : QStringLiteral("unknown"))
            : e.description();
        return std::make_exception_ptr(
            GatewayTransportError(e.domain(), e.code(), context + QStringLiteral(": ") + text));
    } catch (const CancelledError &) {
        return std::make_exception_ptr(
            GatewayTransportError(QStringLiteral("Cancellation"), 0, context + QStringLiteral(": cancelled")));
    } catch (...) {
        QString text = describe(error);
        if (text.isEmpty())
            text = QStringLiteral("unknown");
        return std::make_exception_ptr(
            GatewayTransportError(QStringLiteral("Error"), 0, context + QStringLiteral(": ") + text));
    }
}

std::optional<GatewayConnectAuthDetailCode> parseDetailCode(const QString &raw)
{
    return protocol::enumFromRaw<GatewayConnectAuthDetailCode>(raw);
}

std::optional<GatewayConnectRecoveryNextStep> parseNextStep(const QString &raw)
{
    return protocol::enumFromRaw<GatewayConnectRecoveryNextStep>(raw);
}

bool isUnknownMethod(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const GatewayResponseError &e) {
        return e.code() == QLatin1String("INVALID_REQUEST")
            && e.errorMessage().toLower().contains(QLatin1String("unknown method"));
    } catch (...) {
    }
    return false;
}

} // namespace GatewayErrors
} // namespace vantrel
