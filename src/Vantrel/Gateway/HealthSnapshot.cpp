#include "Vantrel/Gateway/HealthSnapshot.h"

#include "VantrelProtocol/Json.h"

#include <cmath>

namespace vantrel {

using protocol::AnyCodable;

namespace {

// A member that breaks the record's shape; the whole decode gives up.
struct Malformed
{
};

const AnyCodable *member(const AnyCodable &object, const char *key)
{
    const AnyCodable *value = object.find(QString::fromLatin1(key));
    return value && !value->isNull() ? value : nullptr;
}

const AnyCodable &required(const AnyCodable &object, const char *key)
{
    const AnyCodable *value = member(object, key);
    if (!value)
        throw Malformed {};
    return *value;
}

bool toBool(const AnyCodable &value)
{
    if (!value.isBool())
        throw Malformed {};
    return value.asBool();
}

double toNumber(const AnyCodable &value)
{
    if (value.isInteger())
        return double(value.asInteger());
    if (value.isDouble())
        return value.asDouble();
    throw Malformed {};
}

qint64 toInteger(const AnyCodable &value)
{
    if (value.isInteger())
        return value.asInteger();
    // A whole number written with a fraction part (30.0) still is one; 30.5 is not.
    if (value.isDouble()) {
        const double d = value.asDouble();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.2e18)
            return qint64(d);
    }
    throw Malformed {};
}

QString toText(const AnyCodable &value)
{
    if (!value.isString())
        throw Malformed {};
    return value.asString();
}

const AnyCodable::Object &toObject(const AnyCodable &value)
{
    if (!value.isObject())
        throw Malformed {};
    return value.asObject();
}

const AnyCodable::Array &toArray(const AnyCodable &value)
{
    if (!value.isArray())
        throw Malformed {};
    return value.asArray();
}

template<typename T, typename F> std::optional<T> optional(const AnyCodable &object, const char *key, F convert)
{
    if (const AnyCodable *value = member(object, key))
        return convert(*value);
    return std::nullopt;
}

HealthSnapshot::ChannelSummary::Probe readProbe(const AnyCodable &value)
{
    toObject(value);
    HealthSnapshot::ChannelSummary::Probe probe;
    probe.ok = optional<bool>(value, "ok", toBool);
    probe.status = optional<qint64>(value, "status", toInteger);
    probe.error = optional<QString>(value, "error", toText);
    probe.elapsedMs = optional<double>(value, "elapsedMs", toNumber);
    if (const AnyCodable *bot = member(value, "bot")) {
        toObject(*bot);
        probe.bot = HealthSnapshot::ChannelSummary::Probe::Bot { optional<QString>(*bot, "username", toText) };
    }
    if (const AnyCodable *webhook = member(value, "webhook")) {
        toObject(*webhook);
        probe.webhook = HealthSnapshot::ChannelSummary::Probe::Webhook { optional<QString>(*webhook, "url", toText) };
    }
    return probe;
}

HealthSnapshot::ChannelSummary readChannel(const AnyCodable &value)
{
    toObject(value);
    HealthSnapshot::ChannelSummary summary;
    summary.configured = optional<bool>(value, "configured", toBool);
    summary.linked = optional<bool>(value, "linked", toBool);
    summary.authAgeMs = optional<double>(value, "authAgeMs", toNumber);
    if (const AnyCodable *probe = member(value, "probe"))
        summary.probe = readProbe(*probe);
    summary.lastProbeAt = optional<double>(value, "lastProbeAt", toNumber);
    return summary;
}

HealthSnapshot::Sessions readSessions(const AnyCodable &value)
{
    toObject(value);
    HealthSnapshot::Sessions sessions;
    sessions.path = toText(required(value, "path"));
    sessions.count = toInteger(required(value, "count"));
    for (const AnyCodable &entry : toArray(required(value, "recent"))) {
        toObject(entry);
        HealthSnapshot::SessionInfo info;
        info.key = toText(required(entry, "key"));
        info.updatedAt = optional<double>(entry, "updatedAt", toNumber);
        info.age = optional<double>(entry, "age", toNumber);
        sessions.recent.append(info);
    }
    return sessions;
}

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
    try {
        HealthSnapshot snapshot;
        snapshot.ok = optional<bool>(*value, "ok", toBool);
        snapshot.ts = toNumber(required(*value, "ts"));
        snapshot.durationMs = toNumber(required(*value, "durationMs"));
        for (const auto &[id, entry] : toObject(required(*value, "channels")))
            snapshot.channels.append({ id, readChannel(entry) });
        if (const AnyCodable *order = member(*value, "channelOrder")) {
            QStringList ids;
            for (const AnyCodable &id : toArray(*order))
                ids << toText(id);
            snapshot.channelOrder = ids;
        }
        if (const AnyCodable *labels = member(*value, "channelLabels")) {
            QMap<QString, QString> map;
            for (const auto &[id, label] : toObject(*labels))
                map.insert(id, toText(label));
            snapshot.channelLabels = map;
        }
        snapshot.heartbeatSeconds = optional<qint64>(*value, "heartbeatSeconds", toInteger);
        snapshot.sessions = readSessions(required(*value, "sessions"));
        return snapshot;
    } catch (const Malformed &) {
        return std::nullopt;
    }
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

QStringList HealthSnapshot::order() const
{
    if (channelOrder)
        return *channelOrder;
    QStringList ids;
    for (const auto &entry : channels)
        ids << entry.first;
    return ids;
}

std::optional<HealthSnapshot> decodeHealthSnapshot(const QByteArray &payload)
{
    if (auto snapshot = decodeObject(payload))
        return snapshot;
    const QString text = QString::fromUtf8(payload);
    if (text.toUtf8() != payload) // not valid UTF-8
        return std::nullopt;
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    const qsizetype end = text.lastIndexOf(QLatin1Char('}'));
    if (start < 0 || end < start)
        return std::nullopt;
    return decodeObject(text.mid(start, end - start + 1).toUtf8());
}

QString msToAge(double milliseconds)
{
    if (!std::isfinite(milliseconds))
        return QStringLiteral("unknown");
    // Whole numbers in floating point all the way, so no input overflows a conversion.
    const double minutes = std::round(milliseconds / 60000.0);
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QString::number(minutes, 'f', 0) + QStringLiteral("m");
    const double hours = std::round(minutes / 60.0);
    if (hours <= 47)
        return QString::number(hours, 'f', 0) + QStringLiteral("h");
    return QString::number(std::round(hours / 24.0), 'f', 0) + QStringLiteral("d");
}

} // namespace vantrel
