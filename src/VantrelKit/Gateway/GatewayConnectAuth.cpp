#include "VantrelKit/Gateway/GatewayConnectAuth.h"

#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Identity/DeviceAuthStore.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include <QRegularExpression>

namespace vantrel {

GatewayConnectAuth::GatewayConnectAuth(
    QString host, std::optional<QString> token, std::optional<QString> bootstrapToken, std::optional<QString> password)
    : m_host(std::move(host))
    , m_token(std::move(token))
    , m_bootstrapToken(std::move(bootstrapToken))
    , m_password(std::move(password))
{
}

GatewayConnectAuth::SelectedConnectAuth GatewayConnectAuth::selectConnectAuth(
    const QString &role, bool includeDeviceIdentity, const std::optional<QString> &deviceId) const
{
    const auto t = nonEmpty(m_token);
    const auto b = nonEmpty(m_bootstrapToken);
    const auto p = nonEmpty(m_password);
    std::optional<QString> s;
    if (includeDeviceIdentity && deviceId) {
        if (const auto entry = DeviceAuthStore::loadToken(*deviceId, role))
            s = entry->token;
    }
    SelectedConnectAuth choice;
    choice.authPassword = p;
    choice.storedToken = s;
    if (t && s && m_pendingDeviceTokenRetry && isTrustedDeviceRetryEndpoint()) {
        choice.authToken = t;
        choice.authDeviceToken = s;
        choice.signatureToken = t;
        choice.authSource = GatewayAuthSource::deviceToken;
    } else if (t) {
        choice.authToken = t;
        choice.signatureToken = t;
        choice.authSource = GatewayAuthSource::sharedToken;
    } else if (p && b) {
        choice.authBootstrapToken = b;
        choice.signatureToken = b;
        choice.authSource = GatewayAuthSource::bootstrapToken;
    } else if (p) {
        choice.authSource = GatewayAuthSource::password;
    } else if (s) {
        choice.authToken = s;
        choice.signatureToken = s;
        choice.authSource = GatewayAuthSource::deviceToken;
    } else if (b) {
        choice.authBootstrapToken = b;
        choice.signatureToken = b;
        choice.authSource = GatewayAuthSource::bootstrapToken;
    }
    return choice;
}

bool GatewayConnectAuth::isTrustedDeviceRetryHost(const QString &rawHost)
{
    QString host = rawHost.trimmed().toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    // Only a literal dotted IPv4 address in 127.0.0.0/8; never a name that starts with "127.".
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const auto match = dotted.match(host);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255)
            return false;
    }
    return match.captured(1).toInt() == 127;
}

bool GatewayConnectAuth::isTrustedDeviceRetryEndpoint() const
{
    return isTrustedDeviceRetryHost(m_host);
}

bool GatewayConnectAuth::applyRuleAfterFailedHandshake(const std::exception_ptr &error, const SelectedConnectAuth &auth,
    const std::optional<DeviceIdentity> &identity, const QString &role)
{
    const GatewayConnectAuthError *authError = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const GatewayConnectAuthError &e) {
        // The exception object outlives this block: `error` keeps it alive.
        authError = &e;
    } catch (...) {
    }
    if (auth.authDeviceToken) {
        if (identity && authError && authError->detail() == GatewayConnectAuthDetailCode::authDeviceTokenMismatch)
            DeviceAuthStore::clearToken(identity->deviceId, role);
        return false;
    }
    if (m_deviceTokenRetryBudgetUsed || !nonEmpty(m_token) || !auth.storedToken || !isTrustedDeviceRetryEndpoint()
        || !authError)
        return false;
    if (authError->canRetryWithDeviceToken()
        || authError->detail() == GatewayConnectAuthDetailCode::authTokenMismatch) {
        m_pendingDeviceTokenRetry = true;
        m_deviceTokenRetryBudgetUsed = true;
        return true;
    }
    return false;
}

bool GatewayConnectAuth::shouldPauseReconnectAfterAuthFailure(const std::exception_ptr &error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const GatewayConnectAuthError &e) {
        const auto code = e.detail();
        if (!code)
            return false;
        if (e.isNonRecoverable())
            return true;
        return *code == GatewayConnectAuthDetailCode::authTokenMismatch && m_deviceTokenRetryBudgetUsed
            && !m_pendingDeviceTokenRetry;
    } catch (...) {
        return false;
    }
}

void GatewayConnectAuth::noteSelected(const SelectedConnectAuth &auth)
{
    if (auth.authDeviceToken && m_pendingDeviceTokenRetry)
        m_pendingDeviceTokenRetry = false;
}

void GatewayConnectAuth::noteHandshakeSucceeded()
{
    m_pendingDeviceTokenRetry = false;
    m_deviceTokenRetryBudgetUsed = false;
}

} // namespace vantrel
