#pragma once
// The agent-to-UI action bridge: the script every canvas page gets at document creation, and
// the native side that turns a posted user action into an agent message.
//
// Page side: on canvas-scheme pages the script listens for "a2uiaction" events and posts
// { userAction } to "vantrelCanvasA2UIAction" (unless an A2UI host page forwards actions
// itself); without a handler it falls back to a "vantrel://agent" link that carries the
// per-launch unattended key. The key is a constant inside the script's closure only.
//
// Native side: actions are taken only from canvas-scheme pages and from the exact origin
// (scheme, host, port) of the gateway's current canvas host URL.

#include "VantrelProtocol/AnyCodable.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel::CanvasA2UIBridge {

inline constexpr char messageName[] = "vantrelCanvasA2UIAction";

struct ScriptValues
{
    QString sessionKey;
    QString deepLinkKey;
    QString machineName;
    QString instanceId;
};
QString bridgeScript(const ScriptValues &values);

bool acceptsPage(const QUrl &page, const std::optional<QString> &canvasHostUrl);

// One user action as the agent gets it.
struct Action
{
    QString id;
    QString name;
    QString agentMessage;
};
// Reads a posted body (JSON text); none when it is not an object, is empty, or names no action.
std::optional<Action> readAction(
    const QString &bodyJson, const QString &sessionKey, const QString &machineName, const QString &instanceId);

} // namespace vantrel::CanvasA2UIBridge
