#pragma once
// Starts and stops the node-host service through the gateway's command-line tool
// (`vantrel service node start|stop --json`) and turns the tool's answer into one
// user-facing error text, or none on success. Stateless; never throws.

#include "Vantrel/Gateway/ToolContext.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace vantrel::NodeServiceManager {

QCoro::Task<std::optional<QString>> start(ToolContext context);
QCoro::Task<std::optional<QString>> stop(ToolContext context);

// The trimmed message, then up to two hints joined by " · " in parentheses.
std::optional<QString> mergeHints(const std::optional<QString> &message, const QStringList &hints);

} // namespace vantrel::NodeServiceManager
