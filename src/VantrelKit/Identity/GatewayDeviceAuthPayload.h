#pragma once
// The signed "v3" device payload of the connect request and the device block carrying it.
// Every byte of the text is wire contract: the gateway rebuilds it to verify the signature.

#include "VantrelKit/Identity/DeviceIdentity.h"

namespace vantrel::GatewayDeviceAuthPayload {

// "v3|deviceId|clientId|clientMode|role|scope1,scope2|signedAtMs|token|nonce|platform|family";
// nothing is escaped; platform and family are normalised.
QString buildV3(const QString &deviceId, const QString &clientId, const QString &clientMode, const QString &role,
    const QStringList &scopes, qint64 signedAtMs, const std::optional<QString> &token, const QString &nonce,
    const std::optional<QString> &platform, const std::optional<QString> &deviceFamily);

// Trimmed; only the ASCII letters A-Z are lowered.
QString normalizeMetadataField(const std::optional<QString> &value);

// {id, publicKey, signature, signedAt, nonce}; nothing when the identity's keys are unusable.
std::optional<protocol::AnyCodable::Object> signedDeviceDictionary(
    const QString &payload, const DeviceIdentity &identity, qint64 signedAtMs, const QString &nonce);

} // namespace vantrel::GatewayDeviceAuthPayload
