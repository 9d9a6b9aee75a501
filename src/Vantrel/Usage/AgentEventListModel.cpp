#include "Vantrel/Usage/AgentEventListModel.h"

#include "VantrelProtocol/Json.h"

#include <QDateTime>

#include <cmath>

namespace vantrel {

AgentEventListModel::AgentEventListModel(AgentEventStore *store, QTimeZone zone, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_zone(std::move(zone))
{
    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, &AgentEventListModel::flush);
    if (!store)
        return;
    m_cache.resize(store->entries().size());
    connect(store, &AgentEventStore::appended, this, &AgentEventListModel::onAppended);
    connect(store, &AgentEventStore::cleared, this, &AgentEventListModel::onCleared);
}

int AgentEventListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cache.size());
}

const AgentEventStore::Entry *AgentEventListModel::entryAt(int row) const
{
    // Rows lag the store by the appends not yet applied; the oldest rows' entries may already
    // have been evicted, and read as empty until the batch removes them.
    const auto &entries = m_store->entries();
    const qsizetype position = qsizetype(entries.size()) - 1 - m_pendingAppends - row;
    if (position < 0 || position >= qsizetype(entries.size()))
        return nullptr;
    return &entries[size_t(position)];
}

void AgentEventListModel::setBatchInterval(std::chrono::milliseconds interval)
{
    m_batchTimer.setInterval(interval);
    if (interval.count() <= 0)
        flush();
}

QVariant AgentEventListModel::data(const QModelIndex &index, int role) const
{
    if (!m_store || !index.isValid() || index.row() < 0 || index.row() >= int(m_cache.size()))
        return {};
    const AgentEventStore::Entry *found = entryAt(index.row());
    if (!found)
        return {};
    const AgentEventStore::Entry &entry = *found;
    Cache &cache = m_cache[m_cache.size() - 1 - size_t(index.row())];
    const ControlAgentEvent &event = entry.event;
    switch (role) {
    case StreamRole:
        return event.stream;
    case BadgeTextRole:
        return event.stream.toUpper();
    case BadgeColorRole:
        return streamColor(event.stream);
    case RunTextRole:
        return QStringLiteral("run ") + event.runId;
    case TimeTextRole:
        if (!cache.time)
            cache.time = timeText(event.ts, m_zone);
        return *cache.time;
    case DataJsonRole:
    case Qt::DisplayRole:
        if (!cache.json)
            cache.json = dataJson(event.data);
        return *cache.json;
    case SerialRole:
        return QVariant::fromValue(entry.serial);
    case Qt::AccessibleTextRole:
        // What the card shows, in its reading order, for a screen reader.
        return QStringList { data(index, BadgeTextRole).toString(), data(index, RunTextRole).toString(),
            data(index, TimeTextRole).toString(), data(index, DataJsonRole).toString() }
            .join(QStringLiteral(", "));
    default:
        return {};
    }
}

void AgentEventListModel::onAppended(int evicted)
{
    ++m_pendingAppends;
    m_pendingEvictions += evicted;
    if (m_batchTimer.interval() <= 0)
        flush();
    else if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void AgentEventListModel::flush()
{
    m_batchTimer.stop();
    if (m_pendingAppends == 0 && m_pendingEvictions == 0)
        return;
    // Evictions beyond the rows shown took some of the new entries with them.
    const int rows = int(m_cache.size());
    const int gone = std::min(m_pendingEvictions, rows);
    const int added = m_pendingAppends - (m_pendingEvictions - gone);
    m_pendingAppends = 0;
    m_pendingEvictions = 0;
    // The oldest rows sit at the bottom of a newest-first list.
    if (gone > 0) {
        beginRemoveRows({}, rows - gone, rows - 1);
        m_cache.erase(m_cache.begin(), m_cache.begin() + gone);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, 0, added - 1);
        m_cache.resize(m_cache.size() + size_t(added));
        endInsertRows();
    }
}

void AgentEventListModel::onCleared()
{
    m_batchTimer.stop();
    m_pendingAppends = 0;
    m_pendingEvictions = 0;
    beginResetModel();
    m_cache.clear();
    endResetModel();
}

QColor AgentEventListModel::streamColor(const QString &stream)
{
    if (stream == QLatin1String("job"))
        return QColor(0x0a, 0x7a, 0xff);
    if (stream == QLatin1String("tool"))
        return QColor(0xff, 0x95, 0x00);
    if (stream == QLatin1String("assistant"))
        return QColor(0x28, 0xa7, 0x45);
    return QColor(0x8e, 0x8e, 0x93);
}

QString AgentEventListModel::timeText(double tsMs, const QTimeZone &zone)
{
    // Outside the calendar's range (or not a number) there is no time to show.
    constexpr double limit = 8.0e15;
    if (!std::isfinite(tsMs) || std::fabs(tsMs) > limit)
        return QStringLiteral("--:--:--.---");
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(tsMs)), zone);
    return time.toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString AgentEventListModel::dataJson(const protocol::AnyCodable::Object &data)
{
    const auto bytes = protocol::Json::serialize(protocol::AnyCodable(data), protocol::Json::Format::Pretty);
    if (!bytes)
        return {};
    return QString::fromUtf8(*bytes).trimmed();
}

} // namespace vantrel
