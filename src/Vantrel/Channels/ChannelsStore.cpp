#include "Vantrel/Channels/ChannelsStore.h"

#include "Vantrel/Channels/ChannelLookups.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

using protocol::AnyCodable;

ChannelsStore::ChannelsStore(Dependencies dependencies, bool isPreview, QObject *parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_isPreview(isPreview)
    , m_interval(dependencies.interval)
{
    Q_ASSERT(m_deps.connection && m_deps.configStore && m_deps.appState);
}

ChannelsStore::~ChannelsStore()
{
    *m_alive = false;
    if (m_pollToken)
        m_pollToken->cancel();
}

ChannelsStore &ChannelsStore::shared()
{
    return SharedInstance<ChannelsStore>::get();
}

// ---- polling ----

void ChannelsStore::start()
{
    if (m_isPreview || m_pollToken)
        return;
    m_pollToken = CancellationToken();
    Q_EMIT isPollingChanged();
    runDetached(pollLoop(*m_pollToken), QStringLiteral("Channels: poll status"));
}

void ChannelsStore::stop()
{
    if (!m_pollToken)
        return;
    m_pollToken->cancel();
    m_pollToken.reset();
    Q_EMIT isPollingChanged();
}

QCoro::Task<void> ChannelsStore::pollLoop(CancellationToken token)
{
    const auto alive = m_alive;
    // The first pass probes, then loads what the configuration forms need.
    co_await refresh(true);
    if (!*alive || token.isCancelled())
        co_return;
    co_await loadConfigSchema();
    if (!*alive || token.isCancelled())
        co_return;
    co_await loadConfig(DraftPolicy::keepUnsavedEdits);
    while (*alive && !token.isCancelled()) {
        const bool slept = co_await AsyncRace::sleep(m_interval, token);
        if (!slept || !*alive)
            co_return;
        co_await refresh(false);
    }
}

QCoro::Task<void> ChannelsStore::refresh(bool probe)
{
    if (m_isRefreshing)
        co_return;
    setIsRefreshing(true);
    const auto alive = m_alive;
    GatewayConnection *connection = m_deps.connection;
    const QString method = QStringLiteral("channels.status");
    // The gateway gets 4 s less than the app waits, so its own time-out answers first.
    AnyCodable::Object params { { QStringLiteral("probe"), probe }, { QStringLiteral("timeoutMs"), qint64(8000) } };
    std::optional<ChannelsStatusSnapshot> decoded;
    std::exception_ptr failure;
    try {
        const QByteArray payload
            = co_await connection->request(method, std::move(params), std::optional<double>(12000));
        decoded = GatewayConnection::decodePayload<ChannelsStatusSnapshot>(method, payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (decoded) {
        setSnapshot(std::move(*decoded));
        setLastSuccess(QDateTime::currentDateTime());
        setLastError(std::nullopt);
    } else {
        setLastError(GatewayErrors::describe(failure));
    }
    setIsRefreshing(false);
}

// ---- lookups ----

std::optional<ChannelsStatusSnapshot::ChannelUiMetaEntry> ChannelsStore::channelMetaEntry(const QString &id) const
{
    return channellookup::metaEntry(m_snapshot, id);
}

QString ChannelsStore::resolveChannelLabel(const QString &id) const
{
    return channellookup::label(m_snapshot, id);
}

QString ChannelsStore::resolveChannelDetailLabel(const QString &id) const
{
    return channellookup::detailLabel(m_snapshot, id);
}

QString ChannelsStore::resolveChannelSystemImage(const QString &id) const
{
    return channellookup::systemImage(m_snapshot, id);
}

QStringList ChannelsStore::orderedChannelIds() const
{
    return channellookup::orderedIds(m_snapshot);
}

// ---- setters: each signal only for a real change ----

void ChannelsStore::setSnapshot(ChannelsStatusSnapshot snapshot)
{
    // The records have no equality of their own; their JSON form has one.
    if (m_snapshot && protocol::encode(*m_snapshot) == protocol::encode(snapshot))
        return;
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
}

#define VANTREL_CHANNELS_SETTER(Name, Member, Type, Signal)                                                            \
    void ChannelsStore::Name(Type value)                                                                               \
    {                                                                                                                  \
        if (Member == value)                                                                                           \
            return;                                                                                                    \
        Member = value;                                                                                                \
        Q_EMIT Signal();                                                                                               \
    }

VANTREL_CHANNELS_SETTER(setLastError, m_lastError, const std::optional<QString> &, lastErrorChanged)
VANTREL_CHANNELS_SETTER(setLastSuccess, m_lastSuccess, const std::optional<QDateTime> &, lastSuccessChanged)
VANTREL_CHANNELS_SETTER(setIsRefreshing, m_isRefreshing, bool, isRefreshingChanged)
VANTREL_CHANNELS_SETTER(
    setWhatsappLoginMessage, m_whatsappLoginMessage, const std::optional<QString> &, whatsappLoginMessageChanged)
VANTREL_CHANNELS_SETTER(
    setWhatsappLoginQrDataUrl, m_whatsappLoginQrDataUrl, const std::optional<QString> &, whatsappLoginQrDataUrlChanged)
VANTREL_CHANNELS_SETTER(
    setWhatsappLoginConnected, m_whatsappLoginConnected, const std::optional<bool> &, whatsappLoginConnectedChanged)
VANTREL_CHANNELS_SETTER(setWhatsappBusy, m_whatsappBusy, bool, whatsappBusyChanged)
VANTREL_CHANNELS_SETTER(setTelegramBusy, m_telegramBusy, bool, telegramBusyChanged)
VANTREL_CHANNELS_SETTER(setConfigStatus, m_configStatus, const std::optional<QString> &, configStatusChanged)
VANTREL_CHANNELS_SETTER(setIsSavingConfig, m_isSavingConfig, bool, isSavingConfigChanged)
VANTREL_CHANNELS_SETTER(setConfigSchemaLoading, m_configSchemaLoading, bool, configSchemaLoadingChanged)
VANTREL_CHANNELS_SETTER(setConfigSchema, m_configSchema, const std::optional<ConfigSchemaNode> &, configSchemaChanged)
VANTREL_CHANNELS_SETTER(setConfigUiHints, m_configUiHints, const ConfigUiHints &, configUiHintsChanged)
VANTREL_CHANNELS_SETTER(setConfigDraft, m_configDraft, const AnyCodable::Object &, configDraftChanged)
VANTREL_CHANNELS_SETTER(setConfigDirty, m_configDirty, bool, configDirtyChanged)
VANTREL_CHANNELS_SETTER(setConfigRoot, m_configRoot, const AnyCodable::Object &, configRootChanged)
VANTREL_CHANNELS_SETTER(setConfigLoaded, m_configLoaded, bool, configLoadedChanged)

#undef VANTREL_CHANNELS_SETTER

} // namespace vantrel
