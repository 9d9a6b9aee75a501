#include "DevGatewayAuth.h"

#include <QCryptographicHash>

#include <sodium.h>

namespace vantrel::devgateway {

using protocol::AnyCodable;

namespace {

QString normalize(const QString &value)
{
    QString text = value.trimmed();
    for (QChar &c : text) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(char16_t(c.unicode() + 32));
    }
    return text;
}

std::optional<QString> stringAt(const AnyCodable::Object &object, const char *key)
{
    const auto it = object.find(QString::fromLatin1(key));
    if (it == object.end() || !it->second.isString())
        return std::nullopt;
    return it->second.asString();
}

DevGatewayRejection reject(
    const QString &code, const QString &message, bool canRetry = false, std::optional<QString> next = std::nullopt)
{
    return DevGatewayRejection { code, message, canRetry, std::move(next) };
}

std::optional<DevGatewayRejection> verifyDevice(const AnyCodable::Object &device, const AnyCodable::Object &client,
    const QString &role, const QStringList &scopes, const QString &signatureToken, const QString &nonce,
    const DevGatewayAuthConfig &config, qint64 nowMs)
{
    const auto id = stringAt(device, "id");
    const auto publicKey = stringAt(device, "publicKey");
    const auto signature = stringAt(device, "signature");
    const auto deviceNonce = stringAt(device, "nonce");
    const auto signedAt = device.find(QStringLiteral("signedAt"));
    if (!id || !publicKey || !signature || signedAt == device.end() || !signedAt->second.isInteger())
        return reject(QStringLiteral("DEVICE_AUTH_INVALID"), QStringLiteral("device auth invalid"));
    const QByteArray key = QByteArray::fromBase64(publicKey->toLatin1(), QByteArray::Base64UrlEncoding);
    if (key.size() != crypto_sign_PUBLICKEYBYTES)
        return reject(QStringLiteral("DEVICE_AUTH_PUBLIC_KEY_INVALID"), QStringLiteral("device public key invalid"));
    if (QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) != *id)
        return reject(QStringLiteral("DEVICE_AUTH_DEVICE_ID_MISMATCH"), QStringLiteral("device id mismatch"));
    if (!deviceNonce || deviceNonce->isEmpty())
        return reject(QStringLiteral("DEVICE_AUTH_NONCE_REQUIRED"), QStringLiteral("device nonce required"));
    if (*deviceNonce != nonce)
        return reject(QStringLiteral("DEVICE_AUTH_NONCE_MISMATCH"), QStringLiteral("device nonce mismatch"));
    const qint64 at = signedAt->second.asInteger();
    if (std::abs(nowMs - at) > config.signatureSkewMs)
        return reject(QStringLiteral("DEVICE_AUTH_SIGNATURE_EXPIRED"), QStringLiteral("device signature expired"));
    const QByteArray text = rebuildDevicePayload(*id, client, role, scopes, at, signatureToken, nonce).toUtf8();
    const QByteArray sig = QByteArray::fromBase64(signature->toLatin1(), QByteArray::Base64UrlEncoding);
    if (sig.size() != crypto_sign_BYTES
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
               reinterpret_cast<const unsigned char *>(text.constData()), quint64(text.size()),
               reinterpret_cast<const unsigned char *>(key.constData()))
            != 0)
        return reject(QStringLiteral("DEVICE_AUTH_SIGNATURE_INVALID"), QStringLiteral("device signature invalid"));
    return std::nullopt;
}

} // namespace

bool secretEquals(const QString &a, const QString &b)
{
    const QByteArray ha = QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray hb = QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256);
    return sodium_memcmp(ha.constData(), hb.constData(), size_t(ha.size())) == 0;
}

QString rebuildDevicePayload(const QString &deviceId, const AnyCodable::Object &client, const QString &role,
    const QStringList &scopes, qint64 signedAt, const QString &token, const QString &nonce)
{
    return QStringList { QStringLiteral("v3"), deviceId, stringAt(client, "id").value_or(QString()),
        stringAt(client, "mode").value_or(QString()), role, scopes.join(QLatin1Char(',')), QString::number(signedAt),
        token, nonce, normalize(stringAt(client, "platform").value_or(QString())),
        normalize(stringAt(client, "deviceFamily").value_or(QString())) }
        .join(QLatin1Char('|'));
}

DevGatewayAuthResult verifyConnect(const AnyCodable &params, const QString &nonce, const DevGatewayAuthConfig &config,
    const DeviceTokenLookup &issuedToken, qint64 nowMs)
{
    protocol::DecodingError decodingError;
    const auto connect = protocol::ConnectParams::fromJson(params, &decodingError);
    if (!connect)
        return reject(QString(), QStringLiteral("invalid connect params: ") + decodingError.description());
    if (connect->minprotocol > protocol::GATEWAY_PROTOCOL_VERSION
        || connect->maxprotocol < protocol::GATEWAY_PROTOCOL_VERSION)
        return reject(QString(), QStringLiteral("protocol mismatch"));

    DevGatewayAccepted accepted;
    accepted.role = connect->role.value_or(QStringLiteral("operator"));
    accepted.scopes = connect->scopes.value_or(QStringList());
    const AnyCodable::Object auth = connect->auth.value_or(AnyCodable::Object());
    const auto token = stringAt(auth, "token");
    const auto deviceToken = stringAt(auth, "deviceToken");
    const auto bootstrapToken = stringAt(auth, "bootstrapToken");
    const auto password = stringAt(auth, "password");

    if (connect->device) {
        const QString signatureToken = token.value_or(bootstrapToken.value_or(QString()));
        if (auto rejection = verifyDevice(*connect->device, connect->client, accepted.role, accepted.scopes,
                signatureToken, nonce, config, nowMs))
            return *rejection;
        accepted.deviceId = stringAt(*connect->device, "id");
    } else if (config.requireDeviceIdentity) {
        return reject(QStringLiteral("DEVICE_IDENTITY_REQUIRED"), QStringLiteral("device identity required"));
    }

    const std::optional<QString> issued
        = accepted.deviceId ? issuedToken(*accepted.deviceId, accepted.role) : std::nullopt;
    const bool tokenIsDeviceToken = token && issued && secretEquals(*token, *issued);

    if (!config.token.isEmpty()) {
        if (token && secretEquals(*token, config.token)) {
            accepted.authMode = QStringLiteral("token");
        } else if (tokenIsDeviceToken) {
            accepted.authMode = QStringLiteral("device-token");
        } else if (deviceToken && issued && secretEquals(*deviceToken, *issued)) {
            accepted.authMode = QStringLiteral("device-token");
        } else if (deviceToken) {
            return reject(QStringLiteral("AUTH_DEVICE_TOKEN_MISMATCH"), QStringLiteral("device token mismatch"));
        } else if (!token) {
            return reject(QStringLiteral("AUTH_TOKEN_MISSING"), QStringLiteral("gateway token missing"), false,
                QStringLiteral("update_auth_credentials"));
        } else {
            return reject(QStringLiteral("AUTH_TOKEN_MISMATCH"), QStringLiteral("gateway token mismatch"),
                issued.has_value(),
                issued ? QStringLiteral("retry_with_device_token") : QStringLiteral("update_auth_credentials"));
        }
    } else if (!config.password.isEmpty()) {
        if (password && secretEquals(*password, config.password))
            accepted.authMode = QStringLiteral("password");
        else if (tokenIsDeviceToken)
            accepted.authMode = QStringLiteral("device-token");
        else if (!password)
            return reject(QStringLiteral("AUTH_PASSWORD_MISSING"), QStringLiteral("gateway password missing"));
        else
            return reject(QStringLiteral("AUTH_PASSWORD_MISMATCH"), QStringLiteral("gateway password mismatch"));
    } else {
        accepted.authMode = QStringLiteral("none");
    }
    return accepted;
}

} // namespace vantrel::devgateway
