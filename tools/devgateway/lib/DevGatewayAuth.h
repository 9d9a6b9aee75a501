#pragma once
// Verification of the "connect" request: protocol range, the signed device block and the
// shared token, password or device token the gateway was started with.

#include "VantrelProtocol/GatewayFrames.h"
#include "VantrelProtocol/HelloRecords.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel::devgateway {

struct DevGatewayRejection
{
    QString code; // detail code; empty for none
    QString message;
    bool canRetryWithDeviceToken = false;
    std::optional<QString> recommendedNextStep;
};

struct DevGatewayAuthConfig
{
    QString token; // empty: no shared token configured
    QString password; // empty: no password configured
    bool requireDeviceIdentity = false;
    qint64 signatureSkewMs = 10 * 60 * 1000;
};

struct DevGatewayAccepted
{
    QString role;
    QStringList scopes;
    std::optional<QString> deviceId;
    QString authMode; // "token", "password", "device-token" or "none"
};

using DevGatewayAuthResult = std::variant<DevGatewayAccepted, DevGatewayRejection>;
// The device token issued earlier to a device for a role, if any.
using DeviceTokenLookup = std::function<std::optional<QString>(const QString &deviceId, const QString &role)>;

DevGatewayAuthResult verifyConnect(const protocol::AnyCodable &params, const QString &nonce,
    const DevGatewayAuthConfig &config, const DeviceTokenLookup &issuedToken, qint64 nowMs);

// The signed device text, rebuilt from the request as the client must have built it.
QString rebuildDevicePayload(const QString &deviceId, const protocol::AnyCodable::Object &client, const QString &role,
    const QStringList &scopes, qint64 signedAt, const QString &token, const QString &nonce);

bool secretEquals(const QString &a, const QString &b);

} // namespace vantrel::devgateway
