#pragma once
// The state behind the history tab: the gateway's sessions (main session folded, newest
// first), the synced conversations of the signed-in account, the search text and the pins, and
// the gateway requests that load, rename and delete conversations.
//
// A load asks "sessions.list" only from a gateway on this machine and "sync.chats" in every
// mode. Failures are quiet: a failed session list empties the local list, a failed chat list
// keeps the synced conversations of the last good load. Loads may overlap (a change notice
// right after the app became active); only the newest load's answers are applied, so an older,
// slower answer never overwrites a newer list. Pins are kept in "vantrel.pinnedSessions".

#include "Vantrel/MainWindow/HistorySessionList.h"

#include "VantrelProtocol/AnyCodable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace vantrel {

class UserDefaults;

class HistoryListModel : public QObject
{
    Q_OBJECT
public:
    using Entry = chat::VantrelChatSessionEntry;
    using Requester
        = std::function<QCoro::Task<QByteArray>(QString method, std::optional<protocol::AnyCodable::Object> params)>;

    static inline const QString pinnedSessionsKey = QStringLiteral("vantrel.pinnedSessions");
    static constexpr int requestTimeoutMs = 10000;

    // Every member has a live default: the app's gateway connection, the resolved connection
    // mode, the signed-in account and the standard user defaults.
    struct Dependencies
    {
        Requester request;
        std::function<ConnectionMode()> connectionMode;
        std::function<std::optional<QUrl>()> configuredURL;
        std::function<std::optional<QString>()> email;
        std::shared_ptr<UserDefaults> defaults;
    };

    explicit HistoryListModel(Dependencies dependencies = {}, QObject *parent = nullptr);
    ~HistoryListModel() override;

    const QList<Entry> &sessions() const { return m_sessions; }
    const QList<chat::VantrelCloudChat> &cloudChats() const { return m_cloudChats; }
    const QString &mainSessionKey() const { return m_mainSessionKey; }
    bool isLoading() const { return m_loadsRunning > 0; }
    const QSet<QString> &pins() const { return m_pins; }
    bool isPinned(const QString &key) const { return m_pins.contains(key); }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    // What the list shows: local sessions, then the cloud-only ones; filtered, pins first.
    QList<Entry> filteredSessions() const;
    // The same as positions into `sessions()` followed by `cloudOnly()`.
    QList<qsizetype> filteredPositions() const;
    // The synced conversations no local session mirrors, as entries.
    const QList<Entry> &cloudOnly() const { return m_cloudOnly; }
    // The key that opening `entry` hands to the main window.
    QString selectionKey(const Entry &entry) const;

    QCoro::Task<void> load();
    // Starts a load and returns.
    void reload();
    void togglePin(const QString &key);
    // "sessions.patch" with the trimmed name, then a load; false when nothing was sent or the
    // gateway refused.
    QCoro::Task<bool> rename(QString key, QString name);
    // "sessions.delete", then a load; false when the gateway refused.
    QCoro::Task<bool> remove(QString key);

Q_SIGNALS:
    // The lists, the loading flag, the pins or the search changed.
    void changed();

private:
    QCoro::Task<std::optional<QByteArray>> tryRequest(
        QString method, std::optional<protocol::AnyCodable::Object> params);
    void writePins();

    Dependencies m_deps;
    QList<Entry> m_sessions;
    QList<chat::VantrelCloudChat> m_cloudChats;
    // The cloud chats no local session mirrors; made again when either list changes, not per
    // search keystroke.
    QList<Entry> m_cloudOnly;
    QString m_mainSessionKey = HistorySessionList::defaultMainSessionKey;
    QString m_searchText;
    QSet<QString> m_pins;
    quint64 m_newestLoad = 0;
    int m_loadsRunning = 0;
};

} // namespace vantrel
