#pragma once
// Where node code keeps per-session files: canvas content under the data folder and canvas
// snapshots under the cache folder ($XDG_DATA_HOME/Vantrel, $XDG_CACHE_HOME/Vantrel).
//
// Computes locations only; creates and checks nothing. Every result is a directory path that
// ends in "/". A missing base folder is reported by throwing VantrelNodeStorageError.

#include <QString>

namespace vantrel {

class VantrelNodeStorageError
{
public:
    VantrelNodeStorageError(int code, QString message)
        : m_code(code)
        , m_message(std::move(message))
    {
    }
    static QString domain() { return QStringLiteral("VantrelNodeStorage"); }
    int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

namespace VantrelNodeStorage {

QString appSupportDir();
QString cachesDir();
QString canvasRoot(const QString &sessionKey);
QString canvasSnapshotsRoot(const QString &sessionKey);

// The one folder name a session key maps to. Keys come from the gateway, so anything that
// would leave the folder (a separator, NUL, "." or "..") is percent-encoded; "%" is encoded
// too so that two keys never share a folder. Blank keys map to "main".
QString sessionComponent(const QString &sessionKey);

} // namespace VantrelNodeStorage
} // namespace vantrel
