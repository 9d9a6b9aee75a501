#pragma once
// The errors between the app and the gateway.
//
// Coroutines of the gateway channel report failure by throwing these (QCoro carries them
// through co_await); every one has a user-facing message(). GatewayTransportError is the
// channel's general error (a domain, a code and a description); the other three carry what
// the gateway said and pass through the channel unchanged.

#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelProtocol/AnyCodable.h"
#include "VantrelProtocol/RecordCoding.h"

#include <exception>
#include <optional>

namespace vantrel {

enum class GatewayConnectAuthDetailCode {
    authRequired,
    authUnauthorized,
    authTokenMismatch,
    authBootstrapTokenInvalid,
    authDeviceTokenMismatch,
    authTokenMissing,
    authTokenNotConfigured,
    authPasswordMissing,
    authPasswordMismatch,
    authPasswordNotConfigured,
    authRateLimited,
    authTailscaleIdentityMissing,
    authTailscaleProxyMissing,
    authTailscaleWhoisFailed,
    authTailscaleIdentityMismatch,
    pairingRequired,
    controlUiDeviceIdentityRequired,
    deviceIdentityRequired,
    deviceAuthInvalid,
    deviceAuthDeviceIdMismatch,
    deviceAuthSignatureExpired,
    deviceAuthNonceRequired,
    deviceAuthNonceMismatch,
    deviceAuthSignatureInvalid,
    deviceAuthPublicKeyInvalid,
};

enum class GatewayConnectRecoveryNextStep {
    retryWithDeviceToken,
    updateAuthConfiguration,
    updateAuthCredentials,
    waitThenRetry,
    reviewAuthConfiguration,
};

// Base of every gateway error: what() is the UTF-8 form of message().
class GatewayError : public VantrelError
{
};

// The gateway refused the "connect" handshake.
class GatewayConnectAuthError : public GatewayError
{
public:
    GatewayConnectAuthError(const QString &message, const std::optional<QString> &detailCodeRaw,
        bool canRetryWithDeviceToken, const std::optional<QString> &recommendedNextStepRaw);

    QString message() const override { return m_message; }
    const std::optional<QString> &detailCodeRaw() const { return m_detailCodeRaw; }
    const std::optional<QString> &detailCode() const { return m_detailCodeRaw; }
    const std::optional<QString> &recommendedNextStepRaw() const { return m_recommendedNextStepRaw; }
    const std::optional<QString> &recommendedNextStepCode() const { return m_recommendedNextStepRaw; }
    bool canRetryWithDeviceToken() const { return m_canRetryWithDeviceToken; }
    std::optional<GatewayConnectAuthDetailCode> detail() const;
    std::optional<GatewayConnectRecoveryNextStep> recommendedNextStep() const;
    bool isNonRecoverable() const;

private:
    QString m_message;
    std::optional<QString> m_detailCodeRaw;
    std::optional<QString> m_recommendedNextStepRaw;
    bool m_canRetryWithDeviceToken = false;
};

// A response with "ok" false.
class GatewayResponseError : public GatewayError
{
public:
    GatewayResponseError(const QString &method, const std::optional<QString> &code,
        const std::optional<QString> &message, const std::optional<protocol::AnyCodable::Object> &details);

    QString message() const override;
    const QString &method() const { return m_method; }
    const QString &code() const { return m_code; }
    const QString &errorMessage() const { return m_message; }
    const protocol::AnyCodable::Object &details() const { return m_details; }

private:
    QString m_method;
    QString m_code;
    QString m_message;
    protocol::AnyCodable::Object m_details;
};

// A payload that does not decode into the record its caller expects.
class GatewayDecodingError : public GatewayError
{
public:
    GatewayDecodingError(const QString &method, const QString &message);
    QString message() const override { return m_method + QStringLiteral(": ") + m_message; }
    const QString &method() const { return m_method; }

private:
    QString m_method;
    QString m_message;
};

// The channel's own and the transport's failures: a domain, a code and a description.
class GatewayTransportError : public GatewayError
{
public:
    GatewayTransportError(const QString &domain, int code, const QString &description);
    // An error of the channel's own domain "Gateway".
    static GatewayTransportError gateway(int code, const QString &description);

    QString message() const override { return m_description; }
    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &description() const { return m_description; }

    static constexpr const char *gatewayDomain = "Gateway";
    static constexpr const char *socketDomain = "WebSocket";

private:
    QString m_domain;
    int m_code = 0;
    QString m_description;
};

// No usable "connect.challenge" arrived in time.
class ConnectChallengeError : public GatewayError
{
public:
    ConnectChallengeError() { setWhat(message()); }
    QString message() const override { return QStringLiteral("connect challenge timed out"); }
};

namespace GatewayErrors {
// describeError(), with nothing for a cancellation.
QString describe(const std::exception_ptr &error);
// The same, for a text shown or logged in any case: a cancellation reads as its own what(),
// and an error with no words of its own (not an exception, an empty what()) as `fallback`.
QString describe(const std::exception_ptr &error, const QString &fallback);
// Prefixes a context to transport errors; the three gateway-reported errors pass unchanged.
std::exception_ptr wrap(const std::exception_ptr &error, const QString &context);
std::optional<GatewayConnectAuthDetailCode> parseDetailCode(const QString &raw);
std::optional<GatewayConnectRecoveryNextStep> parseNextStep(const QString &raw);
// The gateway's answer that it lacks the method asked for (an older gateway): a response error
// with the code "INVALID_REQUEST" whose message, lower-cased, holds "unknown method". A time-out
// or any other error is not.
bool isUnknownMethod(const std::exception_ptr &error);
} // namespace GatewayErrors

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::GatewayConnectAuthDetailCode,
    { vantrel::GatewayConnectAuthDetailCode::authRequired, "AUTH_REQUIRED" },
    { vantrel::GatewayConnectAuthDetailCode::authUnauthorized, "AUTH_UNAUTHORIZED" },
    { vantrel::GatewayConnectAuthDetailCode::authTokenMismatch, "AUTH_TOKEN_MISMATCH" },
    { vantrel::GatewayConnectAuthDetailCode::authBootstrapTokenInvalid, "AUTH_BOOTSTRAP_TOKEN_INVALID" },
    { vantrel::GatewayConnectAuthDetailCode::authDeviceTokenMismatch, "AUTH_DEVICE_TOKEN_MISMATCH" },
    { vantrel::GatewayConnectAuthDetailCode::authTokenMissing, "AUTH_TOKEN_MISSING" },
    { vantrel::GatewayConnectAuthDetailCode::authTokenNotConfigured, "AUTH_TOKEN_NOT_CONFIGURED" },
    { vantrel::GatewayConnectAuthDetailCode::authPasswordMissing, "AUTH_PASSWORD_MISSING" },
    { vantrel::GatewayConnectAuthDetailCode::authPasswordMismatch, "AUTH_PASSWORD_MISMATCH" },
    { vantrel::GatewayConnectAuthDetailCode::authPasswordNotConfigured, "AUTH_PASSWORD_NOT_CONFIGURED" },
    { vantrel::GatewayConnectAuthDetailCode::authRateLimited, "AUTH_RATE_LIMITED" },
    { vantrel::GatewayConnectAuthDetailCode::authTailscaleIdentityMissing, "AUTH_TAILSCALE_IDENTITY_MISSING" },
    { vantrel::GatewayConnectAuthDetailCode::authTailscaleProxyMissing, "AUTH_TAILSCALE_PROXY_MISSING" },
    { vantrel::GatewayConnectAuthDetailCode::authTailscaleWhoisFailed, "AUTH_TAILSCALE_WHOIS_FAILED" },
    { vantrel::GatewayConnectAuthDetailCode::authTailscaleIdentityMismatch, "AUTH_TAILSCALE_IDENTITY_MISMATCH" },
    { vantrel::GatewayConnectAuthDetailCode::pairingRequired, "PAIRING_REQUIRED" },
    { vantrel::GatewayConnectAuthDetailCode::controlUiDeviceIdentityRequired, "CONTROL_UI_DEVICE_IDENTITY_REQUIRED" },
    { vantrel::GatewayConnectAuthDetailCode::deviceIdentityRequired, "DEVICE_IDENTITY_REQUIRED" },
    { vantrel::GatewayConnectAuthDetailCode::deviceAuthInvalid, "DEVICE_AUTH_INVALID" },
    { vantrel::GatewayConnectAuthDetailCode::deviceAuthDeviceIdMismatch, "DEVICE_AUTH_DEVICE_ID_MISMATCH" },
    { vantrel::GatewayConnectAuthDetailCode::deviceAuthSignatureExpired, "DEVICE_AUTH_SIGNATURE_EXPIRED" },
    { vantrel::GatewayConnectAuthDetailCode::deviceAuthNonceRequired, "DEVICE_AUTH_NONCE_REQUIRED" },
    { vantrel::GatewayConnectAuthDetailCode::deviceAuthNonceMismatch, "DEVICE_AUTH_NONCE_MISMATCH" },
    { vantrel::GatewayConnectAuthDetailCode::deviceAuthSignatureInvalid, "DEVICE_AUTH_SIGNATURE_INVALID" },
    { vantrel::GatewayConnectAuthDetailCode::deviceAuthPublicKeyInvalid, "DEVICE_AUTH_PUBLIC_KEY_INVALID" })

VANTREL_STRING_ENUM(vantrel::GatewayConnectRecoveryNextStep,
    { vantrel::GatewayConnectRecoveryNextStep::retryWithDeviceToken, "retry_with_device_token" },
    { vantrel::GatewayConnectRecoveryNextStep::updateAuthConfiguration, "update_auth_configuration" },
    { vantrel::GatewayConnectRecoveryNextStep::updateAuthCredentials, "update_auth_credentials" },
    { vantrel::GatewayConnectRecoveryNextStep::waitThenRetry, "wait_then_retry" },
    { vantrel::GatewayConnectRecoveryNextStep::reviewAuthConfiguration, "review_auth_configuration" })
