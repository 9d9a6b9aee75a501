#pragma once
// One node of the gateway as "node.list" reports it and the status menu lists it, and the
// texts the menu shows for it. Only nodeId is required; null reads as absent.

#include "VantrelProtocol/RecordCoding.h"

#include <QList>
#include <QString>

#include <map>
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
    std::optional<std::map<QString, bool>> permissions;
    std::optional<bool> paired;
    std::optional<bool> connected;

    VANTREL_RECORD(NodeInfo, VANTREL_FIELD("nodeId", nodeId), VANTREL_FIELD("displayName", displayName),
        VANTREL_FIELD("platform", platform), VANTREL_FIELD("version", version),
        VANTREL_FIELD("coreVersion", coreVersion), VANTREL_FIELD("uiVersion", uiVersion),
        VANTREL_FIELD("deviceFamily", deviceFamily), VANTREL_FIELD("modelIdentifier", modelIdentifier),
        VANTREL_FIELD("remoteIp", remoteIp), VANTREL_FIELD("caps", caps), VANTREL_FIELD("commands", commands),
        VANTREL_FIELD("permissions", permissions), VANTREL_FIELD("paired", paired),
        VANTREL_FIELD("connected", connected))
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
