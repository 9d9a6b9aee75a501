#include "Vantrel/Sessions/SessionsSettingsRow.h"

#include "Vantrel/Config/VantrelModelNames.h"

namespace vantrel {

QString sessionKindLabel(SessionKind kind)
{
    switch (kind) {
    case SessionKind::group:
        return QStringLiteral("Group");
    case SessionKind::global:
        return QStringLiteral("Global");
    case SessionKind::unknown:
        return QStringLiteral("Unknown");
    case SessionKind::direct:
        break;
    }
    return {};
}

SessionsSettingsRow SessionsSettingsRow::from(const SessionRow &row, const QDateTime &now)
{
    SessionsSettingsRow out;
    out.title = row.title();
    out.age = relativeAge(row.updatedAt, now);
    if (row.kind != SessionKind::direct)
        out.kindBadge = sessionKindLabel(row.kind);
    out.flags = row.flagLabels();
    out.contextFigures = SessionTokenStats::formatKTokens(row.tokens.total) + QLatin1Char('/')
        + SessionTokenStats::formatKTokens(row.tokens.contextTokens);
    if (row.model && !row.model->isEmpty())
        out.model = VantrelModelNames::friendly(*row.model);
    out.inputText = QString::number(row.tokens.input) + QStringLiteral(" in");
    out.outputText = QString::number(row.tokens.output) + QStringLiteral(" out");
    if (row.sessionId && !row.sessionId->isEmpty())
        out.sessionId = *row.sessionId;
    return out;
}

QString SessionsSettingsRow::accessibleText() const
{
    QStringList parts { title, age };
    if (kindBadge)
        parts << *kindBadge;
    parts << flags;
    parts << QStringLiteral("Context ") + contextFigures;
    if (model)
        parts << *model;
    parts << inputText << outputText;
    if (sessionId)
        parts << QStringLiteral("Session ") + *sessionId;
    return parts.join(QStringLiteral(", "));
}

} // namespace vantrel
