#include "VantrelKit/Identity/DeviceIdentityStore.h"

#include "VantrelKit/Identity/DeviceIdentityPaths.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Logging/Logger.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>

#include <sodium.h>

#include <map>

namespace vantrel::DeviceIdentityStore {

namespace {

constexpr qint64 deviceIdentityStoreMaxFileBytes = 64 * 1024;

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Identities this process made or read, per identity file, so that an unwritable folder
// does not yield a fresh identity on every connect.
std::map<QString, DeviceIdentity> &processIdentities()
{
    static std::map<QString, DeviceIdentity> identities;
    return identities;
}

bool usable(const DeviceIdentity &identity)
{
    return !identity.deviceId.isEmpty() && !identity.publicKey.isEmpty() && !identity.privateKey.isEmpty();
}

void save(const QString &dir, const QString &file, const DeviceIdentity &identity)
{
    // The identity is used for this run either way; a file not written is said in the log.
    const Logger log = Logger::make(QStringLiteral("device-identity"));
    if (!PrivateFiles::ensurePrivateDir(dir)) {
        log.error(QStringLiteral("device identity save failed: could not create ") + dir);
        return;
    }
    if (const auto error
        = PrivateFiles::replaceFile(file, protocol::encodeJson(identity), 0600, PrivateFiles::Links::replace))
        log.error(QStringLiteral("device identity save failed: ") + *error);
}

} // namespace

QMutex &fileLock()
{
    static QMutex lock;
    return lock;
}

std::optional<QByteArray> decodeStrictBase64(const QString &text)
{
    const QByteArray ascii = text.toLatin1();
    if (QString::fromLatin1(ascii) != text)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.toBase64() != ascii)
        return std::nullopt;
    return result.decoded;
}

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

DeviceIdentity generate()
{
    DeviceIdentity identity;
    if (!sodiumReady())
        return identity;
    unsigned char seed[crypto_sign_SEEDBYTES];
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    randombytes_buf(seed, sizeof seed);
    crypto_sign_seed_keypair(pk, sk, seed);
    const QByteArray publicKey(reinterpret_cast<const char *>(pk), sizeof pk);
    const QByteArray privateKey(reinterpret_cast<const char *>(seed), sizeof seed);
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(seed, sizeof seed);
    identity.deviceId = QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex());
    identity.publicKey = QString::fromLatin1(publicKey.toBase64());
    identity.privateKey = QString::fromLatin1(privateKey.toBase64());
    identity.createdAtMs = QDateTime::currentMSecsSinceEpoch();
    return identity;
}

DeviceIdentity loadOrCreate()
{
    QMutexLocker locker(&fileLock());
    const QString dir = DeviceIdentityPaths::identityDir();
    const QString file = QDir(dir).filePath(QStringLiteral("device.json"));
    if (const auto bytes = PrivateFiles::readCapped(file, deviceIdentityStoreMaxFileBytes)) {
        if (auto identity = protocol::decodeJson<DeviceIdentity>(*bytes); identity && usable(*identity)) {
            processIdentities()[file] = *identity;
            return *identity;
        }
    }
    auto &known = processIdentities();
    auto it = known.find(file);
    DeviceIdentity identity = it != known.end() ? it->second : generate();
    known[file] = identity;
    save(dir, file, identity);
    return identity;
}

std::optional<QString> signPayload(const QString &payload, const DeviceIdentity &identity)
{
    if (!sodiumReady())
        return std::nullopt;
    const auto seed = decodeStrictBase64(identity.privateKey);
    if (!seed || seed->size() != crypto_sign_SEEDBYTES)
        return std::nullopt;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(seed->constData()));
    const QByteArray message = payload.toUtf8();
    unsigned char signature[crypto_sign_BYTES];
    const int rc = crypto_sign_detached(
        signature, nullptr, reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()), sk);
    sodium_memzero(sk, sizeof sk);
    if (rc != 0)
        return std::nullopt;
    return base64Url(QByteArray(reinterpret_cast<const char *>(signature), sizeof signature));
}

std::optional<QString> publicKeyBase64Url(const DeviceIdentity &identity)
{
    const auto key = decodeStrictBase64(identity.publicKey);
    if (!key)
        return std::nullopt;
    return base64Url(*key);
}

} // namespace vantrel::DeviceIdentityStore
