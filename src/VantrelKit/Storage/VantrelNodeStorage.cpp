#include "VantrelNodeStorage.h"

#include "VantrelKit/Platform/XdgFolders.h"

namespace vantrel::VantrelNodeStorage {

namespace {

QString baseDir(const QString &base, int code, const char *message)
{
    if (base.isEmpty())
        throw VantrelNodeStorageError(code, QString::fromUtf8(message));
    return base + QStringLiteral("/Vantrel/");
}

} // namespace

QString sessionComponent(const QString &sessionKey)
{
    const QString trimmed = sessionKey.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("main");
    QString out;
    out.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        switch (c.unicode()) {
        case u'%':
            out += QStringLiteral("%25");
            break;
        case u'/':
            out += QStringLiteral("%2F");
            break;
        case u'\\':
            out += QStringLiteral("%5C");
            break;
        case u'\0':
            out += QStringLiteral("%00");
            break;
        default:
            out += c;
        }
    }
    if (out == QLatin1String("."))
        return QStringLiteral("%2E");
    if (out == QLatin1String(".."))
        return QStringLiteral("%2E%2E");
    return out;
}

QString appSupportDir()
{
    return baseDir(XdgFolders::dataHome(), 1, "Application Support directory unavailable");
}

QString cachesDir()
{
    return baseDir(XdgFolders::cacheHome(), 2, "Caches directory unavailable");
}

QString canvasRoot(const QString &sessionKey)
{
    return appSupportDir() + QStringLiteral("canvas/") + sessionComponent(sessionKey) + QLatin1Char('/');
}

QString canvasSnapshotsRoot(const QString &sessionKey)
{
    return cachesDir() + QStringLiteral("canvas-snapshots/") + sessionComponent(sessionKey) + QLatin1Char('/');
}

} // namespace vantrel::VantrelNodeStorage
