#pragma once
// `vantrel nodes invoke <command> [params-json] [--port P] [--token T] [--timeout-ms N]`: has
// the development gateway forward one invoke to the connected node (the running app) and
// prints the node's answer.

#include <QStringList>

#include <QCoro/QCoroTask>

namespace vantrel::devtool {

QCoro::Task<int> nodesCommand(QStringList args);

} // namespace vantrel::devtool
