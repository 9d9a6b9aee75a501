#pragma once
// One run of the gateway's command-line tool for this machine: `vantrel <subcommand>
// <args...> --json`, resolved as in local mode (never over SSH), with the preferred search
// path as PATH, and its one JSON answer read back. Shared by the gateway job and the
// node-host service control. Never throws.

#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace vantrel::GatewayToolRunner {

struct CommandResult
{
    bool success = false;
    QByteArray payload; // the answer's JSON text, else the raw output
    std::optional<QString> message; // failure text; absent on success
    std::optional<protocol::AnyCodable::Object> answer;
};

// failureLabel starts the error log line ("Gateway daemon command failed").
QCoro::Task<CommandResult> run(ToolContext context, QString subcommand, QStringList args, double timeoutSeconds,
    bool quiet, QString failureLabel, QString loggerCategory);

} // namespace vantrel::GatewayToolRunner
