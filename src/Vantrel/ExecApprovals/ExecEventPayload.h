#pragma once
// The payload of the node events "exec.started", "exec.finished" and "exec.denied".

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vantrel {

struct ExecEventPayload
{
    QString sessionKey;
    QString runId;
    QString host;
    std::optional<QString> command;
    std::optional<qint64> exitCode;
    std::optional<bool> timedOut;
    std::optional<bool> success;
    std::optional<QString> output;
    std::optional<QString> reason;

    QJsonObject toJson() const;
    // Trimmed; none when empty; longer than maxChars user-perceived characters: the marker
    // "... (truncated) " and the last maxChars characters.
    static std::optional<QString> truncateOutput(const QString &output, qsizetype maxChars);
};

} // namespace vantrel
