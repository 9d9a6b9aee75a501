#pragma once
// What the Channels tab says about each channel, derived from one status snapshot: the list
// and its order, which channels count as set up, the selection rule, and per channel a tint, a
// one-word summary, a details line, an error flag and the time of the last check.
//
// Six ids have typed records and rules of their own ("whatsapp", "telegram", "discord",
// "googlechat", "signal", "imessage"); any other id follows a generic rule over its raw status
// object. Everything is a pure function of the snapshot (and, for ages, of `now`): nothing is
// cached, nothing fails. A typed record that does not decode reads as absent. Time stamps and
// durations that are not finite or lie outside the range of dates leave their part of a text
// out instead of being converted. Tints are roles; the views map them onto the palette.

#include "Vantrel/Channels/ChannelsStatusSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

// One entry of the Channels tab's sidebar. Equal only when all five members are.
struct ChannelItem
{
    QString id;
    QString title;
    QString detailTitle;
    QString systemImage;
    int sortOrder = 0;

    friend bool operator==(const ChannelItem &, const ChannelItem &) = default;
};

enum class ChannelTint { green, orange, red, grey };

namespace channelstatus {

using Snapshot = std::optional<ChannelsStatusSnapshot>;

// The ids of channelOrder as items, enabled channels first, each group in channelOrder's order.
QList<ChannelItem> orderedChannels(const Snapshot &snapshot);
bool channelEnabled(const Snapshot &snapshot, const QString &id);
QList<ChannelItem> enabledChannels(const Snapshot &snapshot);
QList<ChannelItem> availableChannels(const Snapshot &snapshot);
// The selection kept while an equal item is listed, else the first listed item, else none.
std::optional<ChannelItem> ensureSelection(const Snapshot &snapshot, const std::optional<ChannelItem> &selected);

ChannelTint channelTint(const Snapshot &snapshot, const QString &id);
QString channelSummary(const Snapshot &snapshot, const QString &id);
std::optional<QString> channelDetails(const Snapshot &snapshot, const QString &id, const QDateTime &now);
bool channelHasError(const Snapshot &snapshot, const QString &id);
std::optional<QDateTime> channelLastCheck(const Snapshot &snapshot, const QString &id);
// "never", or the age of the last check ("just now", "5m ago", ...).
QString channelLastCheckText(const Snapshot &snapshot, const QString &id, const QDateTime &now);

// Milliseconds since the epoch as a date; nothing when not finite or out of the date range.
std::optional<QDateTime> dateFromEpochMs(double milliseconds);

// The separator between the parts of a details line.
QString detailsSeparator();

} // namespace channelstatus

} // namespace vantrel
