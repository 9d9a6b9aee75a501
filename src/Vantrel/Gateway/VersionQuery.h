#pragma once
// Asks a program for its version ("<program> --version") the one way the gateway checks do:
// a PATH of the given folders only, the context's time limit, merged and capped output, and
// one log line saying how it went. Never throws; the caller decides what the text means.

#include "Vantrel/Gateway/ToolContext.h"
#include "VantrelKit/Logging/Logger.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vantrel {

struct VersionQueryAnswer
{
    std::optional<QString> text; // trimmed; absent when the program did not run or wrote no UTF-8
    bool timedOut = false;
};

namespace VersionQuery {

// `label` names the program in the log lines ("gateway --version ok (12ms) bin=…").
QCoro::Task<VersionQueryAnswer> run(
    const ToolContext &context, QString program, QString pathEnv, Logger logger, QString label);

} // namespace VersionQuery
} // namespace vantrel
