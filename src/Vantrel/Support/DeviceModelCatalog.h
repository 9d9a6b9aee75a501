#pragma once
// Readable titles and icon names for the devices that presence entries and pairing requests
// describe (device family and hardware model identifier). The identifier-to-name tables ship
// as resources ("DeviceModels/ios-device-identifiers.json", "DeviceModels/mac-device-identifiers.json").

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

struct DevicePresentation
{
    QString title;
    std::optional<QString> symbol;
};

namespace DeviceModelCatalog {

using Table = QHash<QString, QString>;

// The shared table, read once from the resources.
const Table &modelIdentifierToName();
// A table from files in order; on a duplicate identifier the first file wins. Unreadable or
// malformed files add nothing.
Table loadTable(const QStringList &files);
// One file's entries: a string, or an array of strings joined with " / "; blank names dropped.
Table loadMapping(const QString &file);

std::optional<DevicePresentation> presentation(
    const std::optional<QString> &deviceFamily, const std::optional<QString> &modelIdentifier);
std::optional<DevicePresentation> presentation(
    const std::optional<QString> &deviceFamily, const std::optional<QString> &modelIdentifier, const Table &table);
std::optional<QString> symbol(const std::optional<QString> &deviceFamily, const std::optional<QString> &modelIdentifier,
    const std::optional<QString> &friendlyName);

} // namespace DeviceModelCatalog
} // namespace vantrel
