#pragma once
// Order, labels and symbol of each channel, read from a status snapshot. With no snapshot the
// fallbacks answer: the id itself for both labels, "message" for the symbol, no meta entry and
// no channels. Nothing is trimmed: a label of blanks counts as a label.

#include "Vantrel/Channels/ChannelsStatusSnapshot.h"

#include <QStringList>

namespace vantrel::channellookup {

using Snapshot = std::optional<ChannelsStatusSnapshot>;

// The first meta entry with this id.
std::optional<ChannelsStatusSnapshot::ChannelUiMetaEntry> metaEntry(const Snapshot &snapshot, const QString &id);
QString label(const Snapshot &snapshot, const QString &id);
QString detailLabel(const Snapshot &snapshot, const QString &id);
// Always one of channelGlyphNames(): the gateway's choice when it is one, else "message".
QString systemImage(const Snapshot &snapshot, const QString &id);
// The meta entries' ids when there are any (duplicates kept), else channelOrder.
QStringList orderedIds(const Snapshot &snapshot);

} // namespace vantrel::channellookup
