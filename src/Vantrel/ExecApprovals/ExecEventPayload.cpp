#include "Vantrel/ExecApprovals/ExecEventPayload.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"

#include <QTextBoundaryFinder>

namespace vantrel {

QJsonObject ExecEventPayload::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("sessionKey"), sessionKey);
    o.insert(QStringLiteral("runId"), runId);
    o.insert(QStringLiteral("host"), host);
    if (command)
        o.insert(QStringLiteral("command"), *command);
    if (exitCode)
        o.insert(QStringLiteral("exitCode"), double(*exitCode));
    if (timedOut)
        o.insert(QStringLiteral("timedOut"), *timedOut);
    if (success)
        o.insert(QStringLiteral("success"), *success);
    if (output)
        o.insert(QStringLiteral("output"), *output);
    if (reason)
        o.insert(QStringLiteral("reason"), *reason);
    return o;
}

std::optional<QString> ExecEventPayload::truncateOutput(const QString &output, qsizetype maxChars)
{
    const QString text = ExecApprovalHelpers::trimmed(output);
    if (text.isEmpty())
        return std::nullopt;
    if (maxChars <= 0)
        return QStringLiteral("... (truncated) ");
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = finder.toNextBoundary())
        starts.append(at);
    if (starts.size() <= maxChars)
        return text;
    const qsizetype from = starts.at(starts.size() - maxChars);
    return QStringLiteral("... (truncated) ") + text.mid(from);
}

} // namespace vantrel
