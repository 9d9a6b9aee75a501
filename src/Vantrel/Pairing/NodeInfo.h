#pragma once
// One node of the gateway as the status menu lists it, and the texts the menu shows for it.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace vantrel {

struct NodeInfo
{
    QString nodeId;
    std::optional<QString> displayName;
    std::optional<QString> platform;
    std::optional<QString> version;
    std::optional<QString> coreVersion;
    std::optional<QString> uiVersion;
    std::optional<QString> deviceFamily;
    std::optional<QString> modelIdentifier;
    std::optional<QString> remoteIp;
    std::optional<QList<QString>> caps;
    std::optional<QList<QString>> commands;
    std::optional<QMap<QString, bool>> permissions;
    std::optional<bool> paired;
    std::optional<bool> connected;
};

namespace NodeMenuEntryFormatter {
bool isGateway(const NodeInfo &entry);
QString primaryName(const NodeInfo &entry);
// "connected", "disconnected" (the gateway), "paired" or "unpaired".
QString statusWord(const NodeInfo &entry);
std::optional<QString> platformText(const NodeInfo &entry);
QList<QString> versionLabels(const NodeInfo &entry, bool compact);
// Name, status, address and platform joined by " · ".
QString summaryText(const NodeInfo &entry);
} // namespace NodeMenuEntryFormatter

} // namespace vantrel
