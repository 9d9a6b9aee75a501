#include "Vantrel/Gateway/HealthSnapshot.h"

#include "VantrelProtocol/Json.h"

#include <cmath>

namespace vantrel {

using protocol::AnyCodable;

namespace {

std::optional<HealthSnapshot> decodeObject(const QByteArray &bytes)
{
    std::optional<AnyCodable> value;
    try {
        value = protocol::Json::parse(bytes);
    } catch (...) {
        return std::nullopt;
    }
    if (!value || !value->isObject())
        return std::nullopt;
    const AnyCodable *channels = value->find(QStringLiteral("channels"));
    if (!channels || !channels->isObject())
        return std::nullopt;
    HealthSnapshot snapshot;
    for (const auto &[id, entry] : channels->asObject()) {
        if (!entry.isObject())
            return std::nullopt;
        HealthSnapshot::ChannelSummary summary;
        if (const AnyCodable *linked = entry.find(QStringLiteral("linked")); linked && !linked->isNull()) {
            if (!linked->isBool())
                return std::nullopt;
            summary.linked = linked->asBool();
        }
        if (const AnyCodable *age = entry.find(QStringLiteral("authAgeMs")); age && !age->isNull()) {
            const auto number = age->doubleValue();
            if (!number)
                return std::nullopt;
            summary.authAgeMs = *number;
        }
        snapshot.channels.append({ id, summary });
    }
    if (const AnyCodable *order = value->find(QStringLiteral("channelOrder")); order && !order->isNull()) {
        if (!order->isArray())
            return std::nullopt;
        QStringList ids;
        for (const AnyCodable &id : order->asArray()) {
            if (!id.isString())
                return std::nullopt;
            ids << id.asString();
        }
        snapshot.channelOrder = ids;
    }
    if (const AnyCodable *labels = value->find(QStringLiteral("channelLabels")); labels && !labels->isNull()) {
        if (!labels->isObject())
            return std::nullopt;
        QMap<QString, QString> map;
        for (const auto &[id, label] : labels->asObject()) {
            if (!label.isString())
                return std::nullopt;
            map.insert(id, label.asString());
        }
        snapshot.channelLabels = map;
    }
    return snapshot;
}

} // namespace

const HealthSnapshot::ChannelSummary *HealthSnapshot::channel(const QString &id) const
{
    for (const auto &entry : channels) {
        if (entry.first == id)
            return &entry.second;
    }
    return nullptr;
}

std::optional<HealthSnapshot> decodeHealthSnapshot(const QByteArray &payload)
{
    if (auto snapshot = decodeObject(payload))
        return snapshot;
    const QString text = QString::fromUtf8(payload);
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    const qsizetype end = text.lastIndexOf(QLatin1Char('}'));
    if (start < 0 || end < start)
        return std::nullopt;
    return decodeObject(text.mid(start, end - start + 1).toUtf8());
}

QString msToAge(double milliseconds)
{
    const double minutes = std::round(milliseconds / 60000.0);
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QString::number(qint64(minutes)) + QStringLiteral("m");
    const double hours = std::round(minutes / 60.0);
    if (hours < 48)
        return QString::number(qint64(hours)) + QStringLiteral("h");
    return QString::number(qint64(std::round(hours / 24.0))) + QStringLiteral("d");
}

} // namespace vantrel
