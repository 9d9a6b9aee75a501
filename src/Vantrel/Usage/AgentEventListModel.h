#pragma once
// The agent event store as a list, newest first, for the agent events window. Each row carries
// what a card shows: the stream, its badge colour, "run " and the run id, the local time with
// milliseconds and the data as indented JSON (nested objects and arrays included). The time
// and the JSON are worked out when a row is first read, then kept. A view may ask for the
// store's appends to be applied in batches (at most one row change per frame), so a flood of
// events costs one layout per frame rather than one per event. Main thread only.

#include "Vantrel/Usage/AgentEventStore.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

#include <chrono>

#include <optional>
#include <vector>

namespace vantrel {

class AgentEventListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        StreamRole = Qt::UserRole + 1, // the raw stream name
        BadgeTextRole, // the stream in upper case
        BadgeColorRole, // QColor
        RunTextRole, // "run " + run id
        TimeTextRole, // "HH:mm:ss.SSS"
        DataJsonRole, // QString; empty when the data cannot be written
        SerialRole, // the store's serial number: the row's identity
        // (Qt::AccessibleTextRole: the card's texts in reading order, for a screen reader)
    };

    explicit AgentEventListModel(
        AgentEventStore *store, QTimeZone zone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    AgentEventStore *store() const { return m_store; }

    // With a positive interval, the store's appends show as rows at most once per interval
    // (the first append of a quiet spell starts the wait); zero applies each at once.
    void setBatchInterval(std::chrono::milliseconds interval);
    // Applies the appends still waiting for the next batch.
    void flush();

    // The badge colour of a stream: job blue, tool orange, assistant green, anything else gray.
    static QColor streamColor(const QString &stream);
    static QString timeText(double tsMs, const QTimeZone &zone);
    // Pretty JSON of the data, nested values included; empty when it cannot be written.
    static QString dataJson(const protocol::AnyCodable::Object &data);

private:
    struct Cache
    {
        std::optional<QString> time;
        std::optional<QString> json;
    };
    const AgentEventStore::Entry *entryAt(int row) const;
    void onAppended(int evicted);
    void onCleared();

    QPointer<AgentEventStore> m_store;
    QTimeZone m_zone;
    // Parallel to the store's entries as of the last applied batch, oldest first.
    mutable std::deque<Cache> m_cache;
    // Appends and evictions the store made since the last applied batch.
    int m_pendingAppends = 0;
    int m_pendingEvictions = 0;
    QTimer m_batchTimer;
};

} // namespace vantrel
