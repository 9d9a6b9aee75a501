#include "Vantrel/StatusItem/ActiveSessionRows.h"

#include "Vantrel/Config/VantrelRuntimeState.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vantrel {

QList<SessionRow> activeSessionRows(
    const QList<SessionRow> &rows, const QString &mainSessionKey, const QDateTime &now, double windowSeconds)
{
    struct Entry
    {
        SessionRow row;
        bool isMain;
    };
    std::vector<Entry> kept;
    for (const auto &row : rows) {
        const bool isMain = VantrelRuntimeState::sessionKeysMatch(row.key, mainSessionKey);
        const bool recent = row.updatedAt && row.updatedAt->msecsTo(now) <= qint64(windowSeconds * 1000);
        if (isMain || recent)
            kept.push_back({ row, isMain });
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) {
        if (a.isMain != b.isMain)
            return a.isMain;
        if (a.isMain)
            return false;
        const qint64 ta = a.row.updatedAt ? a.row.updatedAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        const qint64 tb = b.row.updatedAt ? b.row.updatedAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        return ta > tb;
    });
    QList<SessionRow> listed;
    for (auto &entry : kept)
        listed.append(std::move(entry.row));
    return listed;
}

} // namespace vantrel
