#include "Vantrel/ChannelsPane/ChannelStatusTexts.h"

#include "Vantrel/Channels/ChannelLookups.h"
#include "Vantrel/Gateway/HealthSnapshot.h"
#include "Vantrel/Sessions/SessionRecords.h"

#include <algorithm>
#include <cmath>

namespace vantrel::channelstatus {

using protocol::AnyCodable;
using Snap = ChannelsStatusSnapshot;
using namespace Qt::Literals::StringLiterals;

namespace {

// Dates Qt can hold comfortably, and far beyond anything a gateway sends: ±100 000 years.
constexpr double maxEpochMs = 3.15e15;

template<typename T> std::optional<T> record(const Snapshot &snapshot, const QString &id)
{
    if (!snapshot)
        return std::nullopt;
    return snapshot->decodeChannel<T>(id);
}

std::optional<AnyCodable::Object> statusObject(const Snapshot &snapshot, const QString &id)
{
    if (!snapshot)
        return std::nullopt;
    const auto it = snapshot->channels.find(id);
    if (it == snapshot->channels.end() || !it->second.isObject())
        return std::nullopt;
    return it->second.asObject();
}

bool flagTrue(const AnyCodable::Object &object, const QString &key)
{
    const auto it = object.find(key);
    return it != object.end() && it->second.isBool() && it->second.asBool();
}

bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

class Parts
{
public:
    void add(const QString &part) { m_parts.append(part); }
    std::optional<QString> joined() const
    {
        if (m_parts.isEmpty())
            return std::nullopt;
        return m_parts.join(detailsSeparator());
    }

private:
    QStringList m_parts;
};

// "Last probe 5m ago" and the like; nothing for a time stamp that is not a date.
std::optional<QString> agePart(const QString &head, const std::optional<double> &epochMs, const QDateTime &now)
{
    if (!epochMs)
        return std::nullopt;
    const auto date = dateFromEpochMs(*epochMs);
    if (!date)
        return std::nullopt;
    return head + relativeAge(date, now);
}

void addAge(Parts &parts, const QString &head, const std::optional<double> &epochMs, const QDateTime &now)
{
    if (const auto part = agePart(head, epochMs, now))
        parts.add(*part);
}

// Whole milliseconds toward zero; nothing when the number is not finite or does not fit.
std::optional<qint64> truncatedMs(double value)
{
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return std::nullopt;
    return qint64(std::trunc(value));
}

template<typename Probe> void addElapsed(Parts &parts, const std::optional<Probe> &probe)
{
    if (!probe || !probe->ok || !probe->elapsedMs)
        return;
    if (const auto ms = truncatedMs(*probe->elapsedMs))
        parts.add(u"Probe "_s + QString::number(*ms) + u"ms"_s);
}

template<typename Probe> void addProbeFailed(Parts &parts, const std::optional<Probe> &probe)
{
    if (!probe || probe->ok)
        return;
    parts.add(u"Probe failed ("_s + (probe->status ? QString::number(*probe->status) : u"unknown"_s) + u")"_s);
}

void addError(Parts &parts, const std::optional<QString> &lastError)
{
    if (nonEmpty(lastError))
        parts.add(u"Error: "_s + *lastError);
}

template<typename Record> ChannelTint typedTint(const std::optional<Record> &status)
{
    if (!status || !status->configured)
        return ChannelTint::grey;
    if (status->lastError)
        return ChannelTint::orange;
    if (status->probe && !status->probe->ok)
        return ChannelTint::orange;
    if (!status->running)
        return ChannelTint::orange;
    return ChannelTint::green;
}

template<typename Record> QString typedSummary(const std::optional<Record> &status)
{
    if (!status)
        return u"Checking\u2026"_s;
    if (!status->configured)
        return u"Not configured"_s;
    return status->running ? u"Running"_s : u"Configured"_s;
}

template<typename Record> bool typedError(const std::optional<Record> &status)
{
    return status && (nonEmpty(status->lastError) || (status->probe && !status->probe->ok));
}

std::optional<QString> whatsAppDetails(const std::optional<Snap::WhatsAppStatus> &s, const QDateTime &now)
{
    if (!s)
        return std::nullopt;
    Parts parts;
    if (s->self && (s->self->e164 || s->self->jid))
        parts.add(u"Linked as "_s + (s->self->e164 ? *s->self->e164 : *s->self->jid));
    if (s->authAgeMs && std::isfinite(*s->authAgeMs) && std::abs(*s->authAgeMs) <= maxEpochMs)
        parts.add(u"Auth age "_s + msToAge(*s->authAgeMs));
    addAge(parts, u"Last connect "_s, s->lastConnectedAt, now);
    if (s->lastDisconnect) {
        const auto &d = *s->lastDisconnect;
        if (const auto age = agePart(QString(), d.at, now)) {
            const QString code = d.status ? u"status "_s + QString::number(*d.status) : u"status unknown"_s;
            const QString reason = d.error ? *d.error : u"disconnect"_s;
            parts.add(u"Last disconnect "_s + code + detailsSeparator() + reason + detailsSeparator() + *age);
        }
    }
    if (s->reconnectAttempts > 0)
        parts.add(u"Reconnect attempts "_s + QString::number(s->reconnectAttempts));
    addAge(parts, u"Last message "_s, s->lastMessageAt, now);
    addError(parts, s->lastError);
    return parts.joined();
}

std::optional<QString> telegramDetails(const std::optional<Snap::TelegramStatus> &s, const QDateTime &now)
{
    if (!s)
        return std::nullopt;
    Parts parts;
    if (s->tokenSource)
        parts.add(u"Token source: "_s + *s->tokenSource);
    if (s->mode)
        parts.add(u"Mode: "_s + *s->mode);
    if (s->probe && s->probe->ok && s->probe->bot && s->probe->bot->username)
        parts.add(u"Bot: @"_s + *s->probe->bot->username);
    if (s->probe && s->probe->ok && s->probe->webhook && nonEmpty(s->probe->webhook->url))
        parts.add(u"Webhook: "_s + *s->probe->webhook->url);
    addProbeFailed(parts, s->probe);
    addAge(parts, u"Last probe "_s, s->lastProbeAt, now);
    addError(parts, s->lastError);
    return parts.joined();
}

std::optional<QString> discordDetails(const std::optional<Snap::DiscordStatus> &s, const QDateTime &now)
{
    if (!s)
        return std::nullopt;
    Parts parts;
    if (s->tokenSource)
        parts.add(u"Token source: "_s + *s->tokenSource);
    if (s->probe && s->probe->bot && nonEmpty(s->probe->bot->username))
        parts.add(u"Bot: @"_s + *s->probe->bot->username);
    addElapsed(parts, s->probe);
    addProbeFailed(parts, s->probe);
    addAge(parts, u"Last probe "_s, s->lastProbeAt, now);
    addError(parts, s->lastError);
    return parts.joined();
}

std::optional<QString> googleChatDetails(const std::optional<Snap::GoogleChatStatus> &s, const QDateTime &now)
{
    if (!s)
        return std::nullopt;
    Parts parts;
    if (s->credentialSource)
        parts.add(u"Credential: "_s + *s->credentialSource);
    if (s->audienceType)
        parts.add(u"Audience: "_s + *s->audienceType + (nonEmpty(s->audience) ? u" "_s + *s->audience : QString()));
    addElapsed(parts, s->probe);
    addProbeFailed(parts, s->probe);
    addAge(parts, u"Last probe "_s, s->lastProbeAt, now);
    addError(parts, s->lastError);
    return parts.joined();
}

std::optional<QString> signalDetails(const std::optional<Snap::SignalStatus> &s, const QDateTime &now)
{
    if (!s)
        return std::nullopt;
    Parts parts;
    parts.add(u"Base URL: "_s + s->baseUrl);
    if (s->probe && s->probe->ok && nonEmpty(s->probe->version))
        parts.add(u"Version "_s + *s->probe->version);
    addElapsed(parts, s->probe);
    addProbeFailed(parts, s->probe);
    addAge(parts, u"Last probe "_s, s->lastProbeAt, now);
    addError(parts, s->lastError);
    return parts.joined();
}

std::optional<QString> imessageDetails(const std::optional<Snap::IMessageStatus> &s, const QDateTime &now)
{
    if (!s)
        return std::nullopt;
    Parts parts;
    if (nonEmpty(s->cliPath))
        parts.add(u"CLI: "_s + *s->cliPath);
    if (nonEmpty(s->dbPath))
        parts.add(u"DB: "_s + *s->dbPath);
    if (s->probe && !s->probe->ok) {
        if (nonEmpty(s->probe->error))
            parts.add(u"Probe error: "_s + *s->probe->error);
        else
            parts.add(u"Probe failed (unknown)"_s);
    }
    addAge(parts, u"Last probe "_s, s->lastProbeAt, now);
    addError(parts, s->lastError);
    return parts.joined();
}

// The generic "lastError" of a status object: a non-empty text only.
std::optional<QString> genericError(const Snapshot &snapshot, const QString &id)
{
    const auto object = statusObject(snapshot, id);
    if (!object)
        return std::nullopt;
    const auto it = object->find(u"lastError"_s);
    if (it == object->end() || !it->second.isString() || it->second.asString().isEmpty())
        return std::nullopt;
    return it->second.asString();
}

std::optional<QDateTime> firstDate(std::initializer_list<std::optional<double>> stamps)
{
    for (const auto &stamp : stamps) {
        if (stamp)
            return dateFromEpochMs(*stamp);
    }
    return std::nullopt;
}

} // namespace

QString detailsSeparator()
{
    return u" \u00B7 "_s;
}

std::optional<QDateTime> dateFromEpochMs(double milliseconds)
{
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > maxEpochMs)
        return std::nullopt;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(milliseconds)), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool channelEnabled(const Snapshot &snapshot, const QString &id)
{
    if (snapshot) {
        const auto accounts = snapshot->channelAccounts.find(id);
        if (accounts != snapshot->channelAccounts.end()) {
            for (const auto &account : accounts->second) {
                if (account.configured.value_or(false) || account.running.value_or(false)
                    || account.connected.value_or(false))
                    return true;
            }
        }
    }
    const auto object = statusObject(snapshot, id);
    return object
        && (flagTrue(*object, u"configured"_s) || flagTrue(*object, u"running"_s) || flagTrue(*object, u"connected"_s));
}

QList<ChannelItem> orderedChannels(const Snapshot &snapshot)
{
    if (!snapshot)
        return {};
    struct Entry
    {
        ChannelItem item;
        bool enabled;
    };
    QList<Entry> entries;
    const QList<QString> &order = snapshot->channelOrder;
    for (int i = 0; i < order.size(); ++i) {
        const QString &id = order[i];
        QString title = channellookup::label(snapshot, id);
        if (title == id && !title.isEmpty())
            title = title.left(1).toUpper() + title.mid(1);
        entries.append({ ChannelItem { id, title, channellookup::detailLabel(snapshot, id),
                             channellookup::systemImage(snapshot, id), i },
            channelEnabled(snapshot, id) });
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.enabled != b.enabled)
            return a.enabled;
        return a.item.sortOrder < b.item.sortOrder;
    });
    QList<ChannelItem> items;
    items.reserve(entries.size());
    for (const Entry &entry : entries)
        items.append(entry.item);
    return items;
}

QList<ChannelItem> enabledChannels(const Snapshot &snapshot)
{
    QList<ChannelItem> items;
    for (const ChannelItem &item : orderedChannels(snapshot)) {
        if (channelEnabled(snapshot, item.id))
            items.append(item);
    }
    return items;
}

QList<ChannelItem> availableChannels(const Snapshot &snapshot)
{
    QList<ChannelItem> items;
    for (const ChannelItem &item : orderedChannels(snapshot)) {
        if (!channelEnabled(snapshot, item.id))
            items.append(item);
    }
    return items;
}

std::optional<ChannelItem> ensureSelection(const Snapshot &snapshot, const std::optional<ChannelItem> &selected)
{
    const QList<ChannelItem> items = orderedChannels(snapshot);
    if (selected && items.contains(*selected))
        return selected;
    if (items.isEmpty())
        return std::nullopt;
    return items.first();
}

ChannelTint channelTint(const Snapshot &snapshot, const QString &id)
{
    if (id == u"whatsapp"_s) {
        const auto s = record<Snap::WhatsAppStatus>(snapshot, id);
        if (!s || !s->configured)
            return ChannelTint::grey;
        if (!s->linked)
            return ChannelTint::red;
        if (s->lastError || !s->connected)
            return ChannelTint::orange;
        return ChannelTint::green;
    }
    if (id == u"telegram"_s)
        return typedTint(record<Snap::TelegramStatus>(snapshot, id));
    if (id == u"discord"_s)
        return typedTint(record<Snap::DiscordStatus>(snapshot, id));
    if (id == u"googlechat"_s)
        return typedTint(record<Snap::GoogleChatStatus>(snapshot, id));
    if (id == u"signal"_s)
        return typedTint(record<Snap::SignalStatus>(snapshot, id));
    if (id == u"imessage"_s)
        return typedTint(record<Snap::IMessageStatus>(snapshot, id));
    if (channelHasError(snapshot, id))
        return ChannelTint::orange;
    return channelEnabled(snapshot, id) ? ChannelTint::green : ChannelTint::grey;
}

QString channelSummary(const Snapshot &snapshot, const QString &id)
{
    if (id == u"whatsapp"_s) {
        const auto s = record<Snap::WhatsAppStatus>(snapshot, id);
        if (!s)
            return u"Checking\u2026"_s;
        if (!s->linked)
            return u"Not linked"_s;
        if (s->connected)
            return u"Connected"_s;
        return s->running ? u"Running"_s : u"Linked"_s;
    }
    if (id == u"telegram"_s)
        return typedSummary(record<Snap::TelegramStatus>(snapshot, id));
    if (id == u"discord"_s)
        return typedSummary(record<Snap::DiscordStatus>(snapshot, id));
    if (id == u"googlechat"_s)
        return typedSummary(record<Snap::GoogleChatStatus>(snapshot, id));
    if (id == u"signal"_s)
        return typedSummary(record<Snap::SignalStatus>(snapshot, id));
    if (id == u"imessage"_s)
        return typedSummary(record<Snap::IMessageStatus>(snapshot, id));
    if (channelHasError(snapshot, id))
        return u"Error"_s;
    return channelEnabled(snapshot, id) ? u"Active"_s : u"Not configured"_s;
}

std::optional<QString> channelDetails(const Snapshot &snapshot, const QString &id, const QDateTime &now)
{
    if (id == u"whatsapp"_s)
        return whatsAppDetails(record<Snap::WhatsAppStatus>(snapshot, id), now);
    if (id == u"telegram"_s)
        return telegramDetails(record<Snap::TelegramStatus>(snapshot, id), now);
    if (id == u"discord"_s)
        return discordDetails(record<Snap::DiscordStatus>(snapshot, id), now);
    if (id == u"googlechat"_s)
        return googleChatDetails(record<Snap::GoogleChatStatus>(snapshot, id), now);
    if (id == u"signal"_s)
        return signalDetails(record<Snap::SignalStatus>(snapshot, id), now);
    if (id == u"imessage"_s)
        return imessageDetails(record<Snap::IMessageStatus>(snapshot, id), now);
    if (const auto error = genericError(snapshot, id))
        return u"Error: "_s + *error;
    return std::nullopt;
}

bool channelHasError(const Snapshot &snapshot, const QString &id)
{
    if (id == u"whatsapp"_s) {
        const auto s = record<Snap::WhatsAppStatus>(snapshot, id);
        return s && (nonEmpty(s->lastError) || (s->lastDisconnect && s->lastDisconnect->loggedOut.value_or(false)));
    }
    if (id == u"telegram"_s)
        return typedError(record<Snap::TelegramStatus>(snapshot, id));
    if (id == u"discord"_s)
        return typedError(record<Snap::DiscordStatus>(snapshot, id));
    if (id == u"googlechat"_s)
        return typedError(record<Snap::GoogleChatStatus>(snapshot, id));
    if (id == u"signal"_s)
        return typedError(record<Snap::SignalStatus>(snapshot, id));
    if (id == u"imessage"_s)
        return typedError(record<Snap::IMessageStatus>(snapshot, id));
    return genericError(snapshot, id).has_value();
}

std::optional<QDateTime> channelLastCheck(const Snapshot &snapshot, const QString &id)
{
    if (id == u"whatsapp"_s) {
        const auto s = record<Snap::WhatsAppStatus>(snapshot, id);
        return s ? firstDate({ s->lastEventAt, s->lastMessageAt, s->lastConnectedAt }) : std::nullopt;
    }
    const auto probeDate = [](const auto &s) { return s ? firstDate({ s->lastProbeAt }) : std::nullopt; };
    if (id == u"telegram"_s)
        return probeDate(record<Snap::TelegramStatus>(snapshot, id));
    if (id == u"discord"_s)
        return probeDate(record<Snap::DiscordStatus>(snapshot, id));
    if (id == u"googlechat"_s)
        return probeDate(record<Snap::GoogleChatStatus>(snapshot, id));
    if (id == u"signal"_s)
        return probeDate(record<Snap::SignalStatus>(snapshot, id));
    if (id == u"imessage"_s)
        return probeDate(record<Snap::IMessageStatus>(snapshot, id));
    if (const auto object = statusObject(snapshot, id)) {
        const auto it = object->find(u"lastProbeAt"_s);
        if (it != object->end()) {
            if (const auto ms = it->second.doubleValue())
                return dateFromEpochMs(*ms);
        }
    }
    if (!snapshot)
        return std::nullopt;
    const auto accounts = snapshot->channelAccounts.find(id);
    if (accounts == snapshot->channelAccounts.end())
        return std::nullopt;
    std::optional<double> latest;
    for (const auto &account : accounts->second) {
        const auto stamp = account.lastInboundAt ? account.lastInboundAt : account.lastOutboundAt;
        if (stamp && std::isfinite(*stamp) && (!latest || *stamp > *latest))
            latest = stamp;
    }
    return latest ? dateFromEpochMs(*latest) : std::nullopt;
}

QString channelLastCheckText(const Snapshot &snapshot, const QString &id, const QDateTime &now)
{
    const auto date = channelLastCheck(snapshot, id);
    return date ? relativeAge(date, now) : u"never"_s;
}

} // namespace vantrel::channelstatus
