#include "ToolDisplaySummary.h"

#include <QStringList>

namespace vantrel {

std::optional<QString> ToolDisplaySummary::detailLine() const
{
    QStringList parts;
    if (verb && !verb->isEmpty())
        parts << *verb;
    if (detail && !detail->isEmpty())
        parts << *detail;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString ToolDisplaySummary::summaryLine() const
{
    QString line = emoji + QLatin1Char(' ') + label;
    if (const auto details = detailLine())
        line += QStringLiteral(": ") + *details;
    return line;
}

} // namespace vantrel
