#include "VantrelKit/Identity/DeviceAuthStore.h"

#include "VantrelKit/Identity/DeviceIdentityPaths.h"
#include "VantrelKit/Identity/DeviceIdentityStore.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Logging/Logger.h"

#include <QDateTime>
#include <QDir>

namespace vantrel::DeviceAuthStore {

namespace {

constexpr qint64 maxFileBytes = 1024 * 1024;

struct DeviceAuthStoreFile
{
    qint64 version = 1;
    QString deviceId;
    std::map<QString, DeviceAuthEntry> tokens;
    VANTREL_RECORD(DeviceAuthStoreFile, VANTREL_FIELD("version", version), VANTREL_FIELD("deviceId", deviceId),
        VANTREL_FIELD("tokens", tokens))
};

std::optional<DeviceAuthStoreFile> readStore()
{
    const auto bytes = PrivateFiles::readCapped(filePath(), maxFileBytes);
    if (!bytes)
        return std::nullopt;
    return protocol::decodeJson<DeviceAuthStoreFile>(*bytes);
}

bool matches(const std::optional<DeviceAuthStoreFile> &file, const QString &deviceId)
{
    return file && file->version == 1 && file->deviceId == deviceId;
}

void writeStore(const DeviceAuthStoreFile &file)
{
    // The token stays in memory for this run either way; a file not written is said in the log.
    const Logger log = Logger::make(QStringLiteral("device-auth"));
    if (!PrivateFiles::ensurePrivateDir(DeviceIdentityPaths::identityDir())) {
        log.error(QStringLiteral("device auth save failed: could not create ") + DeviceIdentityPaths::identityDir());
        return;
    }
    if (const auto error
        = PrivateFiles::replaceFile(filePath(), protocol::encodeJson(file), 0600, PrivateFiles::Links::replace))
        log.error(QStringLiteral("device auth save failed: ") + *error);
}

} // namespace

QString filePath()
{
    return QDir(DeviceIdentityPaths::identityDir()).filePath(QStringLiteral("device-auth.json"));
}

QStringList normalizeScopes(const QStringList &scopes)
{
    QStringList result;
    for (const QString &scope : scopes) {
        const QString trimmed = scope.trimmed();
        if (!trimmed.isEmpty() && !result.contains(trimmed))
            result.append(trimmed);
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<DeviceAuthEntry> loadToken(const QString &deviceId, const QString &role)
{
    QMutexLocker locker(&DeviceIdentityStore::fileLock());
    const auto file = readStore();
    if (!matches(file, deviceId))
        return std::nullopt;
    const auto it = file->tokens.find(role.trimmed());
    if (it == file->tokens.end())
        return std::nullopt;
    return it->second;
}

DeviceAuthEntry storeToken(
    const QString &deviceId, const QString &role, const QString &token, const QStringList &scopes)
{
    QMutexLocker locker(&DeviceIdentityStore::fileLock());
    const QString roleKey = role.trimmed();
    auto existing = readStore();
    DeviceAuthStoreFile file;
    if (matches(existing, deviceId))
        file = *existing;
    file.version = 1;
    file.deviceId = deviceId;
    DeviceAuthEntry entry { token, roleKey, normalizeScopes(scopes), QDateTime::currentMSecsSinceEpoch() };
    file.tokens[roleKey] = entry;
    writeStore(file);
    return entry;
}

void clearToken(const QString &deviceId, const QString &role)
{
    QMutexLocker locker(&DeviceIdentityStore::fileLock());
    auto file = readStore();
    if (!matches(file, deviceId))
        return;
    if (file->tokens.erase(role.trimmed()) == 0)
        return;
    writeStore(*file);
}

} // namespace vantrel::DeviceAuthStore
