#pragma once
// Per-role device tokens the gateway issued to this device ("identity/device-auth.json").
//
// Nothing here throws or logs; a damaged file counts as empty. Operations are serialised
// process-wide with the identity store's lock, and the file is written 0600 before it is
// moved into place.

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

struct DeviceAuthEntry
{
    QString token;
    QString role;
    QList<QString> scopes;
    qint64 updatedAtMs = 0;
    VANTREL_RECORD(DeviceAuthEntry, VANTREL_FIELD("token", token), VANTREL_FIELD("role", role),
        VANTREL_FIELD("scopes", scopes), VANTREL_FIELD("updatedAtMs", updatedAtMs))
};

namespace DeviceAuthStore {

std::optional<DeviceAuthEntry> loadToken(const QString &deviceId, const QString &role);
DeviceAuthEntry storeToken(
    const QString &deviceId, const QString &role, const QString &token, const QStringList &scopes);
void clearToken(const QString &deviceId, const QString &role);

// Trimmed, empties dropped, unique, sorted.
QStringList normalizeScopes(const QStringList &scopes);
QString filePath();

} // namespace DeviceAuthStore
} // namespace vantrel
