#include "Vantrel/Connection/CronModels.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace vantrel {

using protocol::AnyCodable;
using protocol::DecodingError;
using protocol::coding::Codec;
using protocol::coding::Context;

namespace {

// A member's coding context: its path is built only when a caller asked for the error (the
// list readers do not), so reading a long list makes no path texts.
Context childContext(const Context &ctx, const QString &name)
{
    return ctx.error ? ctx.child(name) : Context {};
}

// Reads an optional member of an object with the record coder's rules (missing or null:
// absent); false when a present value has the wrong kind. Keys are literals, so looking one up
// makes no text.
template<typename T>
bool readOptional(const AnyCodable::Object &object, const QString &name, std::optional<T> &out, const Context &ctx)
{
    const auto it = object.find(name);
    out.reset();
    if (it == object.end() || it->second.isNull())
        return true;
    T value {};
    if (!Codec<T>::decode(it->second, value, childContext(ctx, name)))
        return false;
    out = std::move(value);
    return true;
}

template<typename T>
bool readRequired(const AnyCodable::Object &object, const QString &name, T &out, const Context &ctx)
{
    const auto it = object.find(name);
    if (it == object.end())
        return ctx.child(name).fail(DecodingError::Kind::KeyNotFound, QStringLiteral("key not found"));
    if (it->second.isNull())
        return ctx.child(name).fail(DecodingError::Kind::ValueNotFound, QStringLiteral("value not found (null)"));
    return Codec<T>::decode(it->second, out, childContext(ctx, name));
}

template<typename T> void writeOptional(AnyCodable::Object &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object.insert_or_assign(QString::fromLatin1(key), Codec<T>::encode(*value));
}

} // namespace

std::optional<QDateTime> CronSchedule::parseAtDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Qt's ISO reader also takes a date alone, a time without seconds or without a zone; the
    // shape is checked first so only a full internet date-time gets through.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)"));
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    QString normalized = trimmed;
    normalized[10] = QLatin1Char('T');
    if (normalized.endsWith(QLatin1Char('z')))
        normalized[normalized.size() - 1] = QLatin1Char('Z');
    const QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

QString CronSchedule::formatAtDate(const QDateTime &instant)
{
    const qint64 ms = instant.toMSecsSinceEpoch();
    // Whole seconds, the fraction truncated (towards the past for instants before 1970 too).
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

QString CronPayload::text() const
{
    if (const auto *event = systemEvent())
        return event->text;
    return agentTurn()->message;
}

QString CronJob::displayName() const
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Untitled job") : trimmed;
}

std::optional<QString> CronJob::transcriptSessionKey() const
{
    if (sessionTargetRaw == QLatin1String("main"))
        return std::nullopt;
    if (sessionTargetRaw == QLatin1String("isolated") || sessionTargetRaw == QLatin1String("current"))
        return QStringLiteral("cron:") + id;
    if (sessionTargetRaw.startsWith(QLatin1String("session:")))
        return sessionTargetRaw.mid(8);
    return QStringLiteral("cron:") + id;
}

} // namespace vantrel

namespace vantrel::protocol::coding {

bool Codec<vantrel::CronSchedule>::decode(const AnyCodable &in, vantrel::CronSchedule &out, const Context &ctx)
{
    if (!in.isObject())
        return ctx.mismatch("an object");
    const auto &object = in.asObject();
    QString kind;
    if (!readRequired(object, QStringLiteral("kind"), kind, ctx))
        return false;
    if (kind == QLatin1String("at")) {
        std::optional<QString> at;
        if (!readOptional(object, QStringLiteral("at"), at, ctx))
            return false;
        if (at && !at->trimmed().isEmpty()) {
            out.value = vantrel::CronSchedule::At { std::move(*at) };
            return true;
        }
        std::optional<qint64> atMs;
        if (!readOptional(object, QStringLiteral("atMs"), atMs, ctx))
            return false;
        if (atMs) {
            out.value = vantrel::CronSchedule::At { vantrel::CronSchedule::formatAtDate(
                QDateTime::fromMSecsSinceEpoch(*atMs, Qt::UTC)) };
            return true;
        }
        return ctx.child(QStringLiteral("at"))
            .fail(DecodingError::Kind::DataCorrupted, QStringLiteral("Missing schedule.at"));
    }
    if (kind == QLatin1String("every")) {
        vantrel::CronSchedule::Every every;
        if (!readRequired(object, QStringLiteral("everyMs"), every.everyMs, ctx)
            || !readOptional(object, QStringLiteral("anchorMs"), every.anchorMs, ctx))
            return false;
        out.value = std::move(every);
        return true;
    }
    if (kind == QLatin1String("cron")) {
        vantrel::CronSchedule::Cron cron;
        if (!readRequired(object, QStringLiteral("expr"), cron.expr, ctx)
            || !readOptional(object, QStringLiteral("tz"), cron.tz, ctx))
            return false;
        out.value = std::move(cron);
        return true;
    }
    return ctx.child(QStringLiteral("kind"))
        .fail(DecodingError::Kind::DataCorrupted, QStringLiteral("Unknown schedule kind: ") + kind);
}

AnyCodable Codec<vantrel::CronSchedule>::encode(const vantrel::CronSchedule &value)
{
    AnyCodable::Object object;
    if (const auto *at = value.at()) {
        object.emplace(QStringLiteral("kind"), QStringLiteral("at"));
        object.emplace(QStringLiteral("at"), at->at);
    } else if (const auto *every = value.every()) {
        object.emplace(QStringLiteral("kind"), QStringLiteral("every"));
        object.emplace(QStringLiteral("everyMs"), every->everyMs);
        writeOptional(object, "anchorMs", every->anchorMs);
    } else if (const auto *cron = value.cron()) {
        object.emplace(QStringLiteral("kind"), QStringLiteral("cron"));
        object.emplace(QStringLiteral("expr"), cron->expr);
        writeOptional(object, "tz", cron->tz);
    }
    return AnyCodable(std::move(object));
}

bool Codec<vantrel::CronPayload>::decode(const AnyCodable &in, vantrel::CronPayload &out, const Context &ctx)
{
    if (!in.isObject())
        return ctx.mismatch("an object");
    const auto &object = in.asObject();
    QString kind;
    if (!readRequired(object, QStringLiteral("kind"), kind, ctx))
        return false;
    if (kind == QLatin1String("systemEvent")) {
        vantrel::CronPayload::SystemEvent event;
        if (!readRequired(object, QStringLiteral("text"), event.text, ctx))
            return false;
        out.value = std::move(event);
        return true;
    }
    if (kind == QLatin1String("agentTurn")) {
        vantrel::CronPayload::AgentTurn turn;
        if (!readRequired(object, QStringLiteral("message"), turn.message, ctx)
            || !readOptional(object, QStringLiteral("thinking"), turn.thinking, ctx)
            || !readOptional(object, QStringLiteral("timeoutSeconds"), turn.timeoutSeconds, ctx)
            || !readOptional(object, QStringLiteral("deliver"), turn.deliver, ctx)
            || !readOptional(object, QStringLiteral("channel"), turn.channel, ctx))
            return false;
        // Older gateways name the channel "provider".
        if (!turn.channel && !readOptional(object, QStringLiteral("provider"), turn.channel, ctx))
            return false;
        if (!readOptional(object, QStringLiteral("to"), turn.to, ctx)
            || !readOptional(object, QStringLiteral("bestEffortDeliver"), turn.bestEffortDeliver, ctx))
            return false;
        out.value = std::move(turn);
        return true;
    }
    return ctx.child(QStringLiteral("kind"))
        .fail(DecodingError::Kind::DataCorrupted, QStringLiteral("Unknown payload kind: ") + kind);
}

AnyCodable Codec<vantrel::CronPayload>::encode(const vantrel::CronPayload &value)
{
    AnyCodable::Object object;
    if (const auto *event = value.systemEvent()) {
        object.emplace(QStringLiteral("kind"), QStringLiteral("systemEvent"));
        object.emplace(QStringLiteral("text"), event->text);
    } else if (const auto *turn = value.agentTurn()) {
        object.emplace(QStringLiteral("kind"), QStringLiteral("agentTurn"));
        object.emplace(QStringLiteral("message"), turn->message);
        writeOptional(object, "thinking", turn->thinking);
        writeOptional(object, "timeoutSeconds", turn->timeoutSeconds);
        writeOptional(object, "deliver", turn->deliver);
        writeOptional(object, "channel", turn->channel);
        writeOptional(object, "to", turn->to);
        writeOptional(object, "bestEffortDeliver", turn->bestEffortDeliver);
    }
    return AnyCodable(std::move(object));
}

} // namespace vantrel::protocol::coding
