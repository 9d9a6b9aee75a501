#include "VantrelKit/Security/GatewayTLSStore.h"

#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/SettingsSuite.h"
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

void useLegacySettingsSuite()
{
    const QString suite = QString::fromLatin1(legacySuiteName);
    LegacyStringDefaults defaults;
    defaults.string = [suite](const QString &key) -> std::optional<QString> {
        const QVariant value = SettingsSuite::open(suite)->value(key);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    defaults.remove = [suite](const QString &key) {
        // A legacy pin not removed is moved again at the next start: harmless, but said.
        if (const auto error = SettingsSuite::write(suite, { { key, std::nullopt } }))
            Logger::make(QStringLiteral("tls")).warning(QStringLiteral("legacy pin removal not saved: ") + *error);
    };
    setLegacyDefaults(std::move(defaults));
}

QCoro::Task<void> migrateFromUserDefaultsIfNeeded(QString stableID)
{
    std::optional<LegacyStringDefaults> legacy;
    {
        QMutexLocker lock(&legacyMutex);
        legacy = legacySlot();
    }
    if (!legacy || !legacy->string)
        co_return;
    const QString key = QStringLiteral("gateway.tls.") + stableID;
    const auto stored = legacy->string(key);
    if (!stored)
        co_return;
    const QString trimmed = stored->trimmed();
    if (trimmed.isEmpty())
        co_return;
    const auto existing = co_await GenericPasswordKeychainStore::loadString(service(), stableID);
    if (existing && !existing->isEmpty()) {
        if (legacy->remove)
            legacy->remove(key); // the keychain wins
        co_return;
    }
    // Remove the old entry only once the keychain holds it, so a failed write is retried.
    const bool saved = co_await GenericPasswordKeychainStore::saveString(trimmed, service(), stableID);
    if (saved && legacy->remove)
        legacy->remove(key);
}

QCoro::Task<std::optional<QString>> loadFingerprint(QString stableID)
{
    co_await migrateFromUserDefaultsIfNeeded(stableID);
    const auto stored = co_await GenericPasswordKeychainStore::loadString(service(), stableID);
    co_return nonEmpty(stored);
}

QCoro::Task<void> saveFingerprint(QString fingerprint, QString stableID)
{
    co_await GenericPasswordKeychainStore::saveString(fingerprint, service(), stableID);
}

} // namespace vantrel::GatewayTLSStore
