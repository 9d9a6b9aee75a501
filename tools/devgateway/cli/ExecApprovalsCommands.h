#pragma once
// `vantrel approvals ...`: development commands that speak the app's approvals socket (path
// and token read from the approvals file) and make the development gateway push an approval
// request, so both roads to the approval dialog can be tried by hand.

#include <QStringList>

#include <QCoro/QCoroTask>

namespace vantrel::devtool {

QCoro::Task<int> approvalsCommand(QStringList args, bool json);

} // namespace vantrel::devtool
