#pragma once
// Reading what the gateway's command-line tool prints: the one JSON object among its
// output lines, and a short last line for failures that bring no text of their own.
// Never throw, never log.

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

#include <optional>
#include <utility>

namespace vantrel {

namespace ToolOutput {
// The text from the first "{" to the last "}" when it parses as one JSON object.
std::optional<std::pair<QString, QJsonObject>> extract(const QString &output);
} // namespace ToolOutput

namespace ToolOutput {
// The last non-empty line, inner white space collapsed, cut to maxLength characters with "…".
std::optional<QString> summarizeLastLine(const QString &text, int maxLength);
} // namespace ToolOutput

namespace ToolOutput {
// $VANTREL_LOG_DIR when set, else $XDG_STATE_HOME/Vantrel/logs (the house's log folder).
QString logDir(const QProcessEnvironment &environment, const QString &home);
QString logDir();
void ensureLogDirExists(const QString &folder);
} // namespace ToolOutput

} // namespace vantrel
