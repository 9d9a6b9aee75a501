#include "ConfigStore.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Config/ConfigSnapshot.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/Json.h"

namespace vantrel {

using protocol::AnyCodable;

namespace {

const Logger &log()
{
    static const Logger logger = Logger::make(QStringLiteral("config"));
    return logger;
}

// Stands in until the app wires its gateway connection.
class NoGatewayRequester final : public ConfigGatewayRequester
{
public:
    QCoro::Task<AnyCodable> requestValue(QString, std::optional<AnyCodable::Object>, int) override
    {
        throw ConfigStoreError(ConfigStoreError::Kind::unreachable, QStringLiteral("Not connected to the gateway."));
        co_return AnyCodable();
    }
};

} // namespace

ConfigStore::ConfigStore(std::shared_ptr<ConfigGatewayRequester> requester, std::function<bool()> isRemoteMode)
    : m_state(std::make_shared<State>())
{
    configure(std::move(requester), std::move(isRemoteMode));
}

ConfigStore &ConfigStore::shared()
{
    return SharedInstance<ConfigStore>::get();
}

void ConfigStore::configure(std::shared_ptr<ConfigGatewayRequester> requester, std::function<bool()> isRemoteMode)
{
    m_state->requester = requester ? std::move(requester) : std::make_shared<NoGatewayRequester>();
    m_state->isRemoteMode = isRemoteMode ? std::move(isRemoteMode) : [] { return false; };
}

std::optional<QString> ConfigStore::lastHash() const
{
    return m_state->lastHash;
}

QCoro::Task<ConfigStore::LoadAttempt> ConfigStore::loadFromGateway(std::shared_ptr<State> state)
{
    const auto requester = state->requester;
    LoadAttempt attempt;
    try {
        const AnyCodable payload
            = co_await requester->requestValue(QStringLiteral("config.get"), std::nullopt, loadTimeoutMs);
        protocol::DecodingError decodingError;
        const auto snapshot = ConfigSnapshot::fromJson(payload, &decodingError);
        if (!snapshot) {
            attempt.error = ConfigStoreError(ConfigStoreError::Kind::invalidResponse,
                QStringLiteral("The gateway's configuration could not be read: ") + decodingError.description());
            co_return attempt;
        }
        state->lastHash = snapshot->hash;
        attempt.root = snapshot->config.value_or(ConfigRoot {});
    } catch (const ConfigStoreError &error) {
        attempt.error = error;
    } catch (const std::exception &) {
        attempt.error = ConfigStoreError(ConfigStoreError::Kind::unreachable, describeError(std::current_exception()));
    }
    co_return attempt;
}

QCoro::Task<void> ConfigStore::saveToGateway(
    std::shared_ptr<State> state, ConfigRoot root, bool remote, std::optional<QString> baseHash)
{
    if (!baseHash && !state->lastHash) {
        const LoadAttempt refreshed = co_await loadFromGateway(state);
        // Remotely there is no file to fall back on: never write without a known base.
        if (remote && refreshed.error) {
            state->remoteLoadFailed = true;
            throw *refreshed.error;
        }
    }
    protocol::JsonError jsonError;
    const auto text
        = protocol::Json::serialize(AnyCodable(std::move(root)), protocol::Json::Format::Pretty, &jsonError);
    if (!text)
        throw ConfigStoreError(ConfigStoreError::Kind::encodingFailed, QStringLiteral("Failed to encode config."),
            QStringLiteral("ConfigStore/1"));

    AnyCodable::Object params { { QStringLiteral("raw"), AnyCodable(QString::fromUtf8(*text)) } };
    if (!baseHash)
        baseHash = state->lastHash;
    if (baseHash)
        params.insert_or_assign(QStringLiteral("baseHash"), AnyCodable(*baseHash));
    const auto requester = state->requester;
    co_await requester->requestValue(QStringLiteral("config.set"), std::move(params), saveTimeoutMs);
    co_await loadFromGateway(state); // so that the next base hash follows what was written
}

QCoro::Task<ConfigRoot> ConfigStore::load()
{
    const auto state = m_state;
    const bool remote = state->isRemoteMode();
    LoadAttempt attempt = co_await loadFromGateway(state);
    if (attempt.root) {
        state->remoteLoadFailed = false;
        co_return std::move(*attempt.root);
    }
    if (remote) {
        state->remoteLoadFailed = true;
        log().warning(QStringLiteral("config load from gateway failed"),
            { { QStringLiteral("error"), attempt.error->message() } });
        throw *attempt.error;
    }
    co_return VantrelConfigFile::loadDict();
}

QCoro::Task<void> ConfigStore::save(ConfigRoot root, std::optional<QString> baseHash)
{
    const auto state = m_state;
    const bool remote = state->isRemoteMode();
    // A caller's base hash vouches that the root is a whole configuration it loaded.
    if (remote && state->remoteLoadFailed && !baseHash)
        throw ConfigStoreError(ConfigStoreError::Kind::notLoaded,
            QStringLiteral("The configuration could not be loaded from the gateway, so it was not "
                           "saved. Reload it and try again."));
    std::optional<ConfigStoreError> failure;
    try {
        co_await saveToGateway(state, root, remote, baseHash);
        co_return;
    } catch (const ConfigStoreError &error) {
        failure = error;
    }
    // Only an unreachable gateway lets the local file stand in; remotely there is no file.
    if (remote || failure->kind() != ConfigStoreError::Kind::unreachable)
        throw *failure;

    log().info(QStringLiteral("config save falling back to the local file"),
        { { QStringLiteral("reason"), failure->message() } });
    const ConfigSaveOutcome outcome = VantrelConfigFile::saveDict(root);
    switch (outcome.status) {
    case ConfigSaveOutcome::Status::readOnly:
        throw ConfigStoreError(ConfigStoreError::Kind::readOnly, outcome.message);
    case ConfigSaveOutcome::Status::failed:
    case ConfigSaveOutcome::Status::invalid:
        throw ConfigStoreError(ConfigStoreError::Kind::writeFailed, outcome.message);
    case ConfigSaveOutcome::Status::written:
    case ConfigSaveOutcome::Status::skipped:
        break;
    }
}

} // namespace vantrel
