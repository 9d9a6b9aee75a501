#pragma once
// The development `vantrel` tool's command lines and their answers. Every "--json" command
// prints exactly one JSON object on standard output: "ok" says whether it worked and
// "error" why not.

#include <QStringList>

#include <QCoro/QCoroTask>

namespace vantrel::devtool {

inline constexpr char gatewayLabel[] = "ai.vantrel.gateway";
inline constexpr char nodeLabel[] = "ai.vantrel.node";

// Runs one command line (without the program name); returns the exit status.
QCoro::Task<int> runCommandLine(QStringList args);

} // namespace vantrel::devtool
