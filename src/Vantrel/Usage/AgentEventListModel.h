#pragma once
// The agent event store as a list, newest first, for the agent events window. Each row carries
// what a card shows: the stream, its badge colour, "run " and the run id, the local time with
// milliseconds and the data as indented JSON (nested objects and arrays included). The time
// and the JSON are worked out when a row is first read, then kept. Main thread only.

#include "Vantrel/Usage/AgentEventStore.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QTimeZone>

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
    };

    explicit AgentEventListModel(
        AgentEventStore *store, QTimeZone zone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    AgentEventStore *store() const { return m_store; }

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
    const AgentEventStore::Entry &entryAt(int row) const;
    void onAppended(int evicted);
    void onCleared();

    QPointer<AgentEventStore> m_store;
    QTimeZone m_zone;
    // Parallel to the store's entries, oldest first.
    mutable std::deque<Cache> m_cache;
};

} // namespace vantrel
