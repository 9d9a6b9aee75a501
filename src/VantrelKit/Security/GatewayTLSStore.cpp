#include "VantrelKit/Security/GatewayTLSStore.h"

#include "VantrelKit/Security/GenericPasswordKeychainStore.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include <QMutex>

namespace vantrel::GatewayTLSStore {

namespace {
QMutex legacyMutex;
std::optional<LegacyStringDefaults> &legacySlot()
{
    static std::optional<LegacyStringDefaults> slot;
    return slot;
}
QString service()
{
    return QString::fromUtf8(keychainService);
}
} // namespace

void setLegacyDefaults(std::optional<LegacyStringDefaults> defaults)
{
    QMutexLocker lock(&legacyMutex);
    legacySlot() = std::move(defaults);
}

void migrateFromUserDefaultsIfNeeded(const QString &stableID)
{
    std::optional<LegacyStringDefaults> legacy;
    {
        QMutexLocker lock(&legacyMutex);
        legacy = legacySlot();
    }
    if (!legacy || !legacy->string)
        return;
    const QString key = QStringLiteral("gateway.tls.") + stableID;
    const auto stored = legacy->string(key);
    if (!stored)
        return;
    const QString trimmed = stored->trimmed();
    if (trimmed.isEmpty())
        return;
    const auto existing = GenericPasswordKeychainStore::loadString(service(), stableID);
    if (existing && !existing->isEmpty()) {
        if (legacy->remove)
            legacy->remove(key); // the keychain wins
        return;
    }
    // Remove the old entry only once the keychain holds it, so a failed write is retried.
    if (GenericPasswordKeychainStore::saveString(trimmed, service(), stableID) && legacy->remove)
        legacy->remove(key);
}

std::optional<QString> loadFingerprint(const QString &stableID)
{
    migrateFromUserDefaultsIfNeeded(stableID);
    return nonEmpty(GenericPasswordKeychainStore::loadString(service(), stableID));
}

void saveFingerprint(const QString &fingerprint, const QString &stableID)
{
    GenericPasswordKeychainStore::saveString(fingerprint, service(), stableID);
}

} // namespace vantrel::GatewayTLSStore
