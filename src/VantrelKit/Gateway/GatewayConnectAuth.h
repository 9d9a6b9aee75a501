#pragma once
// The gateway channel's credentials and which of them a "connect" carries: the shared token,
// a bootstrap token with a password, the password alone, or the device token stored for this
// device and role. After a token mismatch on a loopback gateway it arms one retry that sends
// the stored device token beside the shared token; the budget for that retry is spent until a
// handshake succeeds. Used on the channel's thread only; it never throws.

#include "VantrelKit/Gateway/GatewayConnectOptions.h"
#include "VantrelKit/Identity/DeviceIdentity.h"

#include <QString>

#include <exception>
#include <optional>

namespace vantrel {

class GatewayConnectAuth
{
public:
    struct SelectedConnectAuth
    {
        std::optional<QString> authToken;
        std::optional<QString> authBootstrapToken;
        std::optional<QString> authDeviceToken;
        std::optional<QString> authPassword;
        std::optional<QString> signatureToken;
        std::optional<QString> storedToken;
        GatewayAuthSource authSource = GatewayAuthSource::none;
    };

    GatewayConnectAuth(QString host, std::optional<QString> token, std::optional<QString> bootstrapToken,
        std::optional<QString> password);

    SelectedConnectAuth selectConnectAuth(
        const QString &role, bool includeDeviceIdentity, const std::optional<QString> &deviceId) const;
    static bool isTrustedDeviceRetryHost(const QString &host);
    bool isTrustedDeviceRetryEndpoint() const;

    // After a failed handshake: drops a device token the gateway refused, or arms the one
    // retry with it. True when the retry was armed (the caller shortens its back-off).
    bool applyRuleAfterFailedHandshake(const std::exception_ptr &error, const SelectedConnectAuth &auth,
        const std::optional<DeviceIdentity> &identity, const QString &role);
    bool shouldPauseReconnectAfterAuthFailure(const std::exception_ptr &error) const;

    // A connect that carries the device token uses up the armed retry.
    void noteSelected(const SelectedConnectAuth &auth);
    // A handshake succeeded: the retry budget is restored.
    void noteHandshakeSucceeded();

    bool isDeviceTokenRetryPending() const { return m_pendingDeviceTokenRetry; }
    bool isDeviceTokenRetryBudgetUsed() const { return m_deviceTokenRetryBudgetUsed; }

private:
    const QString m_host;
    const std::optional<QString> m_token;
    const std::optional<QString> m_bootstrapToken;
    const std::optional<QString> m_password;
    bool m_pendingDeviceTokenRetry = false;
    bool m_deviceTokenRetryBudgetUsed = false;
};

} // namespace vantrel
