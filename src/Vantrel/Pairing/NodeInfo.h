#pragma once
// One node of the gateway as "node.list" reports it and the status menu lists it, and the
// texts the menu shows for it. Only nodeId is required; null reads as absent.

#include "VantrelProtocol/RecordCoding.h"

#include <QList>
#include <QString>

#include <functional>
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
// The entry whose nodeId is "gateway" stands for the gateway itself.
bool isGateway(const NodeInfo &entry);
// The display name, else "Gateway" for the gateway, else the node id.
QString primaryName(const NodeInfo &entry);
// "connected", "disconnected" (the gateway), "paired" or "unpaired".
QString statusWord(const NodeInfo &entry);
// The platform's label ("macOS 15.1"), else one named by the device family, else nothing.
std::optional<QString> platformText(const NodeInfo &entry);
// darwin, linux, win32 and windows run without a user interface of their own.
bool isHeadlessPlatform(const NodeInfo &entry);
// The version without a trailing note in parentheses that holds a digit ("1.4.0 (build 7)").
QString compactVersion(const QString &raw);
// The compact version with a "v" before a leading digit.
QString shortVersionLabel(const QString &raw);
// "core ..." and "ui ..." labels; compact for the summary, short labels for rows and submenus.
QList<QString> versionLabels(const NodeInfo &entry, bool compact);
// One line for the clipboard: name, address, platform, versions and status joined by " · ".
QString summaryText(const NodeInfo &entry);
// The address and the status word, or the status word alone.
QString detailLeft(const NodeInfo &entry);
// The glyph name of the row's icon. `glyphExists` tells whether our glyph set has a name (all
// names count as present when it is empty); a missing candidate gives way to its fallback.
QString leadingSymbol(const NodeInfo &entry, const std::function<bool(const QString &)> &glyphExists = {});
bool isAndroid(const NodeInfo &entry);
} // namespace NodeMenuEntryFormatter

} // namespace vantrel
