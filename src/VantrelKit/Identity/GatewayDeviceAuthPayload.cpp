#include "VantrelKit/Identity/GatewayDeviceAuthPayload.h"

#include "VantrelKit/Identity/DeviceIdentityStore.h"

namespace vantrel::GatewayDeviceAuthPayload {

QString normalizeMetadataField(const std::optional<QString> &value)
{
    if (!value)
        return {};
    QString text = value->trimmed();
    for (QChar &c : text) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(char16_t(c.unicode() + 32));
    }
    return text;
}

QString buildV3(const QString &deviceId, const QString &clientId, const QString &clientMode, const QString &role,
    const QStringList &scopes, qint64 signedAtMs, const std::optional<QString> &token, const QString &nonce,
    const std::optional<QString> &platform, const std::optional<QString> &deviceFamily)
{
    return QStringList { QStringLiteral("v3"), deviceId, clientId, clientMode, role, scopes.join(QLatin1Char(',')),
        QString::number(signedAtMs), token.value_or(QString()), nonce, normalizeMetadataField(platform),
        normalizeMetadataField(deviceFamily) }
        .join(QLatin1Char('|'));
}

std::optional<protocol::AnyCodable::Object> signedDeviceDictionary(
    const QString &payload, const DeviceIdentity &identity, qint64 signedAtMs, const QString &nonce)
{
    const auto signature = DeviceIdentityStore::signPayload(payload, identity);
    if (!signature)
        return std::nullopt;
    const auto publicKey = DeviceIdentityStore::publicKeyBase64Url(identity);
    if (!publicKey)
        return std::nullopt;
    return protocol::AnyCodable::Object { { QStringLiteral("id"), identity.deviceId },
        { QStringLiteral("publicKey"), *publicKey }, { QStringLiteral("signature"), *signature },
        { QStringLiteral("signedAt"), signedAtMs }, { QStringLiteral("nonce"), nonce } };
}

} // namespace vantrel::GatewayDeviceAuthPayload
