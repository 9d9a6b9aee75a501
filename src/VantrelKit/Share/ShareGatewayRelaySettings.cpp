#include "ShareGatewayRelaySettings.h"

#include "ShareToAgentSettings.h"

#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/SettingsSuite.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

namespace vantrel::ShareGatewayRelaySettings {

namespace {

const QString tokenAccount = QStringLiteral("token");
const QString passwordAccount = QStringLiteral("password");

std::unique_ptr<const QSettings> suite()
{
    return SettingsSuite::open(QString::fromLatin1(ShareToAgentSettings::suiteName));
}

QString relayService()
{
    return QString::fromLatin1(keychainService);
}

QCoro::Task<bool> storeSecret(std::optional<QString> value, QString account)
{
    if (value) {
        const bool saved = co_await GenericPasswordKeychainStore::saveString(*value, relayService(), account);
        co_return saved;
    }
    const bool gone = co_await GenericPasswordKeychainStore::deleteItem(relayService(), account);
    co_return gone;
}

// A failure is logged: what was asked for holds for this run only.
void writeSuite(const SettingsSuite::Changes &changes)
{
    if (const auto error = SettingsSuite::write(QString::fromLatin1(ShareToAgentSettings::suiteName), changes))
        Logger::make(QStringLiteral("share")).error(QStringLiteral("share settings save failed: ") + *error);
}

void writeFields(ShareGatewayRelayConfig config)
{
    config.token.reset();
    config.password.reset();
    const QByteArray json = protocol::encodeJson(config);
    if (!json.isEmpty())
        writeSuite({ { QString::fromLatin1(configKey), QVariant(json) } });
}

} // namespace

QCoro::Task<std::optional<ShareGatewayRelayConfig>> loadConfig()
{
    const QVariant stored = suite()->value(QString::fromLatin1(configKey));
    if (!stored.isValid())
        co_return std::nullopt;
    auto config = protocol::decodeJson<ShareGatewayRelayConfig>(stored.toByteArray());
    if (!config)
        co_return std::nullopt;
    // Secrets written into the file by an older writer move to the keychain; they stay in
    // the file only when the keychain cannot take them.
    if (config->token || config->password) {
        bool moved = true;
        if (config->token)
            moved = co_await GenericPasswordKeychainStore::saveString(*config->token, relayService(), tokenAccount);
        if (moved && config->password)
            moved
                = co_await GenericPasswordKeychainStore::saveString(*config->password, relayService(), passwordAccount);
        if (moved) {
            // The suite's file is named again: the folder may have moved while the keychain waited.
            writeFields(*config);
            Logger::make(QStringLiteral("share")).info(QStringLiteral("moved relay secrets to the keychain"));
        }
        co_return config;
    }
    config->token = co_await GenericPasswordKeychainStore::loadString(relayService(), tokenAccount);
    config->password = co_await GenericPasswordKeychainStore::loadString(relayService(), passwordAccount);
    co_return config;
}

QCoro::Task<void> saveConfig(ShareGatewayRelayConfig config)
{
    const bool tokenKept = co_await storeSecret(config.token, tokenAccount);
    const bool passwordKept = co_await storeSecret(config.password, passwordAccount);
    if (!tokenKept || !passwordKept) {
        Logger::make(QStringLiteral("share")).warning(QStringLiteral("relay secret not kept by the keychain"));
    }
    writeFields(config);
}

QCoro::Task<void> clearConfig()
{
    writeSuite({ { QString::fromLatin1(configKey), std::nullopt } });
    co_await GenericPasswordKeychainStore::deleteItem(relayService(), tokenAccount);
    co_await GenericPasswordKeychainStore::deleteItem(relayService(), passwordAccount);
}

void saveLastEvent(const QString &text, const QDateTime &now)
{
    const QString stamp = now.toUTC().toString(Qt::ISODate);
    writeSuite({ { QString::fromLatin1(eventKey), QVariant(QLatin1Char('[') + stamp + QStringLiteral("] ") + text) } });
}

std::optional<QString> loadLastEvent()
{
    const QVariant stored = suite()->value(QString::fromLatin1(eventKey));
    const QString text = stored.typeId() == QMetaType::QString ? stored.toString().trimmed() : QString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace vantrel::ShareGatewayRelaySettings
