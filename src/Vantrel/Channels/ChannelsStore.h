#pragma once
// The app's one holder of the gateway's messaging channels and of the editable copy of the
// gateway configuration.
//
// Channels: "channels.status" is polled while a tab that shows channels is on screen (start()
// and stop()); the first pass of each polling period probes and then loads the configuration
// schema and the configuration, later passes refresh every `interval` without probing. The
// WhatsApp link (QR code and wait) and the channel logouts end with a probing refresh.
//
// Configuration: the loaded root and a draft that the forms read and write by path; save
// sends the whole draft through the configuration store against the hash of the
// configuration the draft was copied from, so a configuration changed elsewhere meanwhile is
// refused instead of overwritten. A failed save keeps the draft and its dirty flag. The
// automatic loads (the poll's first pass, the reload after a Telegram logout) keep a draft
// with unsaved edits; a reload by the user and the reload after a successful save replace it.
//
// Every operation is guarded by its busy flag (a call while it is set returns at once), never
// throws and writes its outcome as text (lastError, configStatus, whatsappLoginMessage). Each
// property has its own change signal, emitted only when the value really changed. Main
// thread only.

#include "Vantrel/Channels/ChannelsStatusSnapshot.h"
#include "Vantrel/Channels/ConfigSchemaSupport.h"
#include "VantrelKit/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace vantrel {

class AppState;
class ConfigStore;
class GatewayConnection;

class ChannelsStore : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        GatewayConnection *connection = nullptr;
        ConfigStore *configStore = nullptr;
        AppState *appState = nullptr; // receives the gateway's accent colour
        std::chrono::milliseconds interval { 45000 };
    };

    // The Linux app has no design-time preview host: the shared store is never a preview.
    // A preview store never polls; every operation still works when called.
    ChannelsStore(Dependencies dependencies, bool isPreview, QObject *parent = nullptr);
    ~ChannelsStore() override;

    // The app's store, as the composition root installed it.
    static ChannelsStore &shared();

    // ---- channel status ----
    const std::optional<ChannelsStatusSnapshot> &snapshot() const { return m_snapshot; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const std::optional<QDateTime> &lastSuccess() const { return m_lastSuccess; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isPreview() const { return m_isPreview; }
    std::chrono::milliseconds interval() const { return m_interval; }
    bool isPolling() const { return m_pollToken.has_value(); }

    // Starts the poll loop unless this is a preview store or a loop is running.
    void start();
    // Ends the poll loop: a request already in flight may finish, no other starts after it.
    void stop();
    // One status refresh; dropped while another is in flight.
    QCoro::Task<void> refresh(bool probe);

    // ---- lookups over the snapshot ----
    std::optional<ChannelsStatusSnapshot::ChannelUiMetaEntry> channelMetaEntry(const QString &id) const;
    QString resolveChannelLabel(const QString &id) const;
    QString resolveChannelDetailLabel(const QString &id) const;
    // A name of channelGlyphNames(): the gateway's choice when it is one, else "message".
    QString resolveChannelSystemImage(const QString &id) const;
    QStringList orderedChannelIds() const;

    // ---- WhatsApp link and logouts ----
    const std::optional<QString> &whatsappLoginMessage() const { return m_whatsappLoginMessage; }
    // The code to scan as the gateway sent it (a data URL): text only, never loaded here.
    const std::optional<QString> &whatsappLoginQrDataUrl() const { return m_whatsappLoginQrDataUrl; }
    const std::optional<bool> &whatsappLoginConnected() const { return m_whatsappLoginConnected; }
    bool whatsappBusy() const { return m_whatsappBusy; }
    bool telegramBusy() const { return m_telegramBusy; }

    static constexpr int loginWaitTimeoutMs = 120000;
    // Asks for a new link code; with autoWait, a wait for the scan follows on its own once
    // this has returned (when a code came back).
    QCoro::Task<void> startWhatsAppLogin(bool force, bool autoWait);
    QCoro::Task<void> waitWhatsAppLogin(int timeoutMs);
    QCoro::Task<void> logoutWhatsApp();
    QCoro::Task<void> logoutTelegram();

    // ---- configuration ----
    const std::optional<QString> &configStatus() const { return m_configStatus; }
    bool isSavingConfig() const { return m_isSavingConfig; }
    bool configSchemaLoading() const { return m_configSchemaLoading; }
    const std::optional<ConfigSchemaNode> &configSchema() const { return m_configSchema; }
    const ConfigUiHints &configUiHints() const { return m_configUiHints; }
    const protocol::AnyCodable::Object &configDraft() const { return m_configDraft; }
    bool configDirty() const { return m_configDirty; }
    const protocol::AnyCodable::Object &configRoot() const { return m_configRoot; }
    bool configLoaded() const { return m_configLoaded; }
    // The content hash of the configuration the draft was copied from.
    const std::optional<QString> &configDraftBaseHash() const { return m_draftBaseHash; }

    // The draft's value at `path`; a channel's section under "channels" falls back to the
    // same section kept at the top level.
    std::optional<protocol::AnyCodable> configValue(const ConfigPath &path) const;
    // Writes (or, with no value, removes) the value at `path` and marks the draft dirty.
    void updateConfigValue(const ConfigPath &path, const std::optional<protocol::AnyCodable> &value);
    QCoro::Task<void> saveConfigDraft();
    QCoro::Task<void> loadConfigSchema();
    // The user's reload: replaces the draft (unsaved edits are dropped).
    QCoro::Task<void> loadConfig();

    // The status text of a save that the gateway refused because its configuration changed
    // since the draft was loaded.
    static QString staleDraftMessage();
    // `path`: the configuration file as the gateway names it (shown with "~" for home).
    static QString invalidConfigMessage(const QString &path);
    // The configuration file the gateway reads, as its last load named it; none before.
    std::optional<QString> configFilePath() const { return m_configFilePath; }

Q_SIGNALS:
    void snapshotChanged();
    void lastErrorChanged();
    void lastSuccessChanged();
    void isRefreshingChanged();
    void isPollingChanged();
    void whatsappLoginMessageChanged();
    void whatsappLoginQrDataUrlChanged();
    void whatsappLoginConnectedChanged();
    void whatsappBusyChanged();
    void telegramBusyChanged();
    void configStatusChanged();
    void isSavingConfigChanged();
    void configSchemaLoadingChanged();
    void configSchemaChanged();
    void configUiHintsChanged();
    void configDraftChanged();
    void configDirtyChanged();
    void configRootChanged();
    void configLoadedChanged();

private:
    enum class DraftPolicy { replace, keepUnsavedEdits };

    QCoro::Task<void> pollLoop(CancellationToken token);
    QCoro::Task<void> loadConfig(DraftPolicy policy);

    void setSnapshot(ChannelsStatusSnapshot snapshot);
    void setLastError(const std::optional<QString> &value);
    void setLastSuccess(const std::optional<QDateTime> &value);
    void setIsRefreshing(bool value);
    void setWhatsappLoginMessage(const std::optional<QString> &value);
    void setWhatsappLoginQrDataUrl(const std::optional<QString> &value);
    void setWhatsappLoginConnected(const std::optional<bool> &value);
    void setWhatsappBusy(bool value);
    void setTelegramBusy(bool value);
    void setConfigStatus(const std::optional<QString> &value);
    void setIsSavingConfig(bool value);
    void setConfigSchemaLoading(bool value);
    void setConfigSchema(const std::optional<ConfigSchemaNode> &value);
    void setConfigUiHints(const ConfigUiHints &value);
    void setConfigDraft(const protocol::AnyCodable::Object &value);
    void setConfigDirty(bool value);
    void setConfigRoot(const protocol::AnyCodable::Object &value);
    void setConfigLoaded(bool value);

    Dependencies m_deps;
    const bool m_isPreview;
    const std::chrono::milliseconds m_interval;
    std::optional<CancellationToken> m_pollToken;
    // Running coroutines hold this and stop touching the store once it is false.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::optional<ChannelsStatusSnapshot> m_snapshot;
    std::optional<QString> m_lastError;
    std::optional<QDateTime> m_lastSuccess;
    bool m_isRefreshing = false;
    std::optional<QString> m_whatsappLoginMessage;
    std::optional<QString> m_whatsappLoginQrDataUrl;
    std::optional<bool> m_whatsappLoginConnected;
    bool m_whatsappBusy = false;
    bool m_telegramBusy = false;
    std::optional<QString> m_configStatus;
    bool m_isSavingConfig = false;
    bool m_configSchemaLoading = false;
    std::optional<ConfigSchemaNode> m_configSchema;
    ConfigUiHints m_configUiHints;
    protocol::AnyCodable::Object m_configDraft;
    bool m_configDirty = false;
    protocol::AnyCodable::Object m_configRoot;
    std::optional<QString> m_configFilePath;
    bool m_configLoaded = false;
    std::optional<QString> m_draftBaseHash;
};

} // namespace vantrel
