#pragma once
// What one row of the sessions settings pane says, worked out from a session row: the pane
// only draws these texts.

#include "Vantrel/Sessions/SessionRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

struct SessionsSettingsRow
{
    QString title; // the display name when present (even empty), else the key
    QString age;
    std::optional<QString> kindBadge; // "Group", "Global", "Unknown"; none for direct sessions
    QStringList flags;
    QString contextFigures; // "1.5k/200k"
    std::optional<QString> model; // friendly name, only for a non-empty model
    QString inputText; // "1200 in"
    QString outputText; // "340 out"
    std::optional<QString> sessionId; // only when non-empty

    static SessionsSettingsRow from(const SessionRow &row, const QDateTime &now);
    // Everything the row shows, as one line for screen readers and plain-text copies.
    QString accessibleText() const;
};

// "Group", "Global", "Unknown"; empty for direct sessions.
QString sessionKindLabel(SessionKind kind);

} // namespace vantrel
