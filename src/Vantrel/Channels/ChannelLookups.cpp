#include "Vantrel/Channels/ChannelLookups.h"

#include "Vantrel/Channels/ChannelGlyphs.h"

namespace vantrel::channellookup {

namespace {

std::optional<QString> nonEmpty(const std::map<QString, QString> *map, const QString &id)
{
    if (!map)
        return std::nullopt;
    const auto it = map->find(id);
    if (it == map->end() || it->second.isEmpty())
        return std::nullopt;
    return it->second;
}

const std::map<QString, QString> *optionalMap(const std::optional<std::map<QString, QString>> &map)
{
    return map ? &*map : nullptr;
}

} // namespace

std::optional<ChannelsStatusSnapshot::ChannelUiMetaEntry> metaEntry(const Snapshot &snapshot, const QString &id)
{
    if (!snapshot || !snapshot->channelMeta)
        return std::nullopt;
    for (const auto &entry : *snapshot->channelMeta) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

QString label(const Snapshot &snapshot, const QString &id)
{
    if (const auto entry = metaEntry(snapshot, id); entry && !entry->label.isEmpty())
        return entry->label;
    if (snapshot) {
        if (const auto text = nonEmpty(&snapshot->channelLabels, id))
            return *text;
    }
    return id;
}

QString detailLabel(const Snapshot &snapshot, const QString &id)
{
    if (const auto entry = metaEntry(snapshot, id); entry && !entry->detailLabel.isEmpty())
        return entry->detailLabel;
    if (snapshot) {
        if (const auto text = nonEmpty(optionalMap(snapshot->channelDetailLabels), id))
            return *text;
    }
    return label(snapshot, id);
}

QString systemImage(const Snapshot &snapshot, const QString &id)
{
    if (const auto entry = metaEntry(snapshot, id); entry && entry->systemImage && !entry->systemImage->isEmpty())
        return channelGlyphName(*entry->systemImage);
    if (snapshot) {
        if (const auto name = nonEmpty(optionalMap(snapshot->channelSystemImages), id))
            return channelGlyphName(*name);
    }
    return QStringLiteral("message");
}

QStringList orderedIds(const Snapshot &snapshot)
{
    if (!snapshot)
        return {};
    if (snapshot->channelMeta && !snapshot->channelMeta->isEmpty()) {
        QStringList ids;
        for (const auto &entry : *snapshot->channelMeta)
            ids.append(entry.id);
        return ids;
    }
    return snapshot->channelOrder;
}

} // namespace vantrel::channellookup
