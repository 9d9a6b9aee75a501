#include "Vantrel/ExecApprovals/ExecEventPayload.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "VantrelKit/Text/GraphemeText.h"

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
    if (GraphemeText::count(text) <= maxChars)
        return text;
    return QStringLiteral("... (truncated) ") + GraphemeText::suffix(text, maxChars);
}

} // namespace vantrel
