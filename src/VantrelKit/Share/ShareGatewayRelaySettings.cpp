#include "ShareGatewayRelaySettings.h"

#include "ShareToAgentSettings.h"

#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/SettingsSuite.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

namespace vantrel::ShareGatewayRelaySettings {

namespace {

const QString tokenAccount = QStringLiteral("token");
const QString passwordAccount = QStringLiteral("password");

std::unique_ptr<QSettings> suite()
{
    return SettingsSuite::open(QString::fromLatin1(ShareToAgentSettings::suiteName));
}

QString service()
{
    return QString::fromLatin1(keychainService);
}

bool storeSecret(const std::optional<QString> &value, const QString &account)
{
    if (value)
        return GenericPasswordKeychainStore::saveString(*value, service(), account);
    return GenericPasswordKeychainStore::deleteItem(service(), account);
}

void writeFields(QSettings &settings, ShareGatewayRelayConfig config)
{
    config.token.reset();
    config.password.reset();
    const QByteArray json = protocol::encodeJson(config);
    if (!json.isEmpty())
        settings.setValue(QString::fromLatin1(configKey), json);
}

} // namespace

std::optional<ShareGatewayRelayConfig> loadConfig()
{
    const auto settings = suite();
    const QVariant stored = settings->value(QString::fromLatin1(configKey));
    if (!stored.isValid())
        return std::nullopt;
    auto config = protocol::decodeJson<ShareGatewayRelayConfig>(stored.toByteArray());
    if (!config)
        return std::nullopt;
    // Secrets written into the file by an older writer move to the keychain; they stay in
    // the file only when the keychain cannot take them.
    if (config->token || config->password) {
        const bool moved = (!config->token || GenericPasswordKeychainStore::saveString(*config->token, service(), tokenAccount))
                           && (!config->password || GenericPasswordKeychainStore::saveString(*config->password, service(), passwordAccount));
        if (moved) {
            writeFields(*settings, *config);
            Logger::make(QStringLiteral("share")).info(QStringLiteral("moved relay secrets to the keychain"));
        }
        return config;
    }
    config->token = GenericPasswordKeychainStore::loadString(service(), tokenAccount);
    config->password = GenericPasswordKeychainStore::loadString(service(), passwordAccount);
    return config;
}

void saveConfig(const ShareGatewayRelayConfig &config)
{
    const bool tokenKept = storeSecret(config.token, tokenAccount);
    const bool passwordKept = storeSecret(config.password, passwordAccount);
    if (!tokenKept || !passwordKept) {
        Logger::make(QStringLiteral("share")).warning(QStringLiteral("relay secret not kept by the keychain"));
    }
    writeFields(*suite(), config);
}

void clearConfig()
{
    suite()->remove(QString::fromLatin1(configKey));
    GenericPasswordKeychainStore::deleteItem(service(), tokenAccount);
    GenericPasswordKeychainStore::deleteItem(service(), passwordAccount);
}

void saveLastEvent(const QString &text, const QDateTime &now)
{
    const QString stamp = now.toUTC().toString(Qt::ISODate);
    suite()->setValue(QString::fromLatin1(eventKey), QLatin1Char('[') + stamp + QStringLiteral("] ") + text);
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
