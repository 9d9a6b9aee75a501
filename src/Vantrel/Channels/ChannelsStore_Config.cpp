// The configuration half of the channels store: schema, loads, the draft and its save.

#include "Vantrel/Channels/ChannelsStore.h"

#include "Vantrel/Channels/ConfigDraftValues.h"
#include "Vantrel/Config/ConfigSnapshot.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/TextSupport.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelProtocol/ConfigRecords.h"

namespace vantrel {

using protocol::AnyCodable;

QString ChannelsStore::staleDraftMessage()
{
    return QStringLiteral("The configuration was changed elsewhere since it was loaded, so your changes were not "
                          "saved. They are kept here; reload to start again from the current configuration.");
}

QString ChannelsStore::invalidConfigMessage(const QString &path)
{
    return QStringLiteral("Config invalid; fix it in %1.").arg(PathDisplaySupport::abbreviatingHome(path));
}

std::optional<AnyCodable> ChannelsStore::configValue(const ConfigPath &path) const
{
    const AnyCodable draft(m_configDraft);
    if (auto value = configdraft::valueAtPath(draft, path))
        return value;
    // A channel's section may still live at the top level under the channel's id.
    if (path.size() >= 2 && path[0] == ConfigPathSegment::key(QStringLiteral("channels")) && path[1].isKey())
        return configdraft::valueAtPath(draft, path.mid(1));
    return std::nullopt;
}

void ChannelsStore::updateConfigValue(const ConfigPath &path, const std::optional<AnyCodable> &value)
{
    if (const auto written = configdraft::writtenValue(AnyCodable(m_configDraft), path, value);
        written && written->isObject())
        setConfigDraft(written->asObject());
    setConfigDirty(true);
}

QCoro::Task<void> ChannelsStore::loadConfigSchema()
{
    if (m_configSchemaLoading)
        co_return;
    setConfigSchemaLoading(true);
    const auto alive = m_alive;
    GatewayConnection *connection = m_deps.connection;
    const QString method = QStringLiteral("config.schema");
    std::optional<protocol::ConfigSchemaResponse> response;
    std::exception_ptr failure;
    try {
        const QByteArray payload = co_await connection->request(method, std::nullopt, std::optional<double>(8000));
        response = GatewayConnection::decodePayload<protocol::ConfigSchemaResponse>(method, payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (response) {
        const AnyCodable schema = configdraft::cloneConfigValue(response->schema);
        setConfigSchema(
            schema.isObject() ? std::optional<ConfigSchemaNode>(ConfigSchemaNode(schema.asObject())) : std::nullopt);
        setConfigUiHints(decodeUiHints(configdraft::cloneConfigValue(AnyCodable(response->uihints)).asObject()));
    } else {
        setConfigStatus(GatewayErrors::describe(failure));
    }
    setConfigSchemaLoading(false);
}

QCoro::Task<void> ChannelsStore::loadConfig()
{
    co_await loadConfig(DraftPolicy::replace);
}

QCoro::Task<void> ChannelsStore::loadConfig(DraftPolicy policy)
{
    const auto alive = m_alive;
    GatewayConnection *connection = m_deps.connection;
    const QString method = QStringLiteral("config.get");
    std::optional<ConfigSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        const QByteArray payload = co_await connection->request(method, std::nullopt, std::optional<double>(10000));
        snapshot = GatewayConnection::decodePayload<ConfigSnapshot>(method, payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (!snapshot) {
        setConfigStatus(GatewayErrors::describe(failure));
        co_return;
    }
    if (snapshot->path && !snapshot->path->trimmed().isEmpty())
        m_configFilePath = snapshot->path->trimmed();
    setConfigStatus(snapshot->valid == false
            ? std::optional<QString>(invalidConfigMessage(m_configFilePath.value_or(VantrelPaths::configURL())))
            : std::nullopt);
    const AnyCodable root = configdraft::cloneConfigValue(AnyCodable(snapshot->config.value_or(AnyCodable::Object {})));
    setConfigRoot(root.isObject() ? root.asObject() : AnyCodable::Object {});
    // An automatic load leaves unsaved edits alone; they stay based on the configuration they
    // were copied from, so saving them cannot overwrite what changed since.
    if (policy == DraftPolicy::replace || !m_configDirty) {
        const AnyCodable draft = configdraft::cloneConfigValue(AnyCodable(m_configRoot));
        setConfigDraft(draft.isObject() ? draft.asObject() : AnyCodable::Object {});
        m_draftBaseHash = snapshot->hash;
        setConfigDirty(false);
    }
    setConfigLoaded(true);
    m_deps.appState->setSeamColorHex(configdraft::seamColorHex(m_configRoot));
}

namespace {

// A refusal because the gateway's configuration is no longer the one the draft came from.
bool isStaleBaseRefusal(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ConfigStoreError &error) {
        return error.kind() == ConfigStoreError::Kind::refused
            && error.message().contains(QLatin1String("changed since last load"), Qt::CaseInsensitive);
    } catch (...) {
    }
    return false;
}

} // namespace

QCoro::Task<void> ChannelsStore::saveConfigDraft()
{
    if (m_isSavingConfig)
        co_return;
    // An empty draft that was never loaded would replace the whole configuration.
    if (!m_configLoaded) {
        setConfigStatus(QStringLiteral("The configuration has not been loaded yet, so there is nothing to save."));
        co_return;
    }
    setIsSavingConfig(true);
    const auto alive = m_alive;
    ConfigStore *store = m_deps.configStore;
    const AnyCodable::Object draft = m_configDraft;
    const std::optional<QString> baseHash = m_draftBaseHash;
    std::exception_ptr failure;
    try {
        co_await store->save(draft, baseHash);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure) {
        // The draft and its dirty flag stay as they are.
        setConfigStatus(isStaleBaseRefusal(failure) ? staleDraftMessage() : GatewayErrors::describe(failure));
        setIsSavingConfig(false);
        co_return;
    }
    co_await loadConfig(DraftPolicy::replace);
    if (!*alive)
        co_return;
    setIsSavingConfig(false);
}

} // namespace vantrel
