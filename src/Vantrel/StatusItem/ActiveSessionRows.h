#pragma once
// The sessions the menu lists: the main session (under any alias) and every session updated
// within the window (a time in the future counts as recent), the main one first and the
// others newest first; equal rows keep the gateway's order.

#include "Vantrel/Sessions/SessionRecords.h"

namespace vantrel {

QList<SessionRow> activeSessionRows(
    const QList<SessionRow> &rows, const QString &mainSessionKey, const QDateTime &now, double windowSeconds);

} // namespace vantrel
