#pragma once
// Message previews of the status menu's session rows over the gateway connection.
//
// One "sessions.preview" request warms the previews of all rows; each submenu then loads its
// own, from the cache while an entry is younger than 30 s, else from the gateway. A gateway
// that lacks "sessions.preview" is asked for the session's chat history instead. At most two
// preview requests are out at once (arrival order), each bounded by 4 s. Loads never throw:
// failures end in a snapshot that can be shown, or the last cached one.

#include "Vantrel/Sessions/SessionLoading.h"
#include "VantrelChatUI/ChatEventRecords.h"
#include "VantrelChatUI/ChatMessageRecords.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Logging/Logger.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

namespace vantrel {

class GatewayConnection;

class GatewaySessionPreviewLoader : public QObject, public SessionPreviewLoading
{
    Q_OBJECT
public:
    struct Options
    {
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
        int maxConcurrent = 2;
        double freshSeconds = 30;
        int timeoutMs = 4000;
    };

    explicit GatewaySessionPreviewLoader(GatewayConnection &connection, QObject *parent = nullptr);
    GatewaySessionPreviewLoader(GatewayConnection &connection, Options options, QObject *parent = nullptr);
    ~GatewaySessionPreviewLoader() override;

    QCoro::Task<SessionMenuPreviewSnapshot> load(QString sessionKey, int maxItems, CancellationToken token) override;
    QCoro::Task<void> prewarm(QList<QString> sessionKeys, int maxItems, CancellationToken token) override;

    // Building blocks, pure.
    static SessionMenuPreviewSnapshot snapshot(const chat::VantrelSessionPreviewEntry &entry, int maxItems);
    static QList<SessionPreviewItem> historyItems(const chat::VantrelChatHistoryPayload &history, int maxItems);
    static std::optional<QString> previewText(const chat::VantrelChatMessage &message);
    static int historyLimit(int maxItems);
    static QList<QString> uniqueKeys(const QList<QString> &keys);

    int requestsInFlight() const { return m_maxConcurrent - m_available; }

private:
    QCoro::Task<void> acquire();
    void release();
    template<typename T, typename Call> QCoro::Task<T> withPermit(Call call, CancellationToken token);
    QCoro::Task<chat::VantrelSessionsPreviewPayload> requestPreview(
        QStringList keys, int maxItems, CancellationToken token);
    QCoro::Task<SessionMenuPreviewSnapshot> fetchSnapshot(QString sessionKey, int maxItems, CancellationToken token);
    QCoro::Task<SessionMenuPreviewSnapshot> fetchHistorySnapshot(
        QString sessionKey, int maxItems, CancellationToken token);
    void store(const QString &key, const SessionMenuPreviewSnapshot &snapshot);

    struct CacheEntry
    {
        SessionMenuPreviewSnapshot snapshot;
        QDateTime updatedAt;
    };

    GatewayConnection &m_connection;
    Options m_options;
    Logger m_logger = Logger::make(QStringLiteral("SessionPreview"));
    QHash<QString, CacheEntry> m_cache;
    int m_maxConcurrent;
    int m_available;
    std::deque<std::shared_ptr<AsyncPromise<bool>>> m_waitQueue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel
