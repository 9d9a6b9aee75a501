#include "ConfigFileWatcher.h"

#include <QFileInfo>

namespace vantrel {

namespace {

QString absolutePath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString folderOf(const QString &path)
{
    return QFileInfo(absolutePath(path)).absolutePath();
}

} // namespace

ConfigFileWatcher::ConfigFileWatcher(const QString &url, std::function<void()> onChange, int coalesceDelayMs)
    : m_url(url)
    , m_watchedDir(folderOf(url))
    , m_targetPath(absolutePath(url))
    , m_targetName(QFileInfo(url).fileName())
    , m_watcher(std::make_unique<CoalescingFSEventsWatcher>(
          QStringList { m_watchedDir }, QStringLiteral("ai.vantrel.configwatcher"), coalesceDelayMs,
          [this](int, const QStringList &paths) { return concernsTarget(paths); }, std::move(onChange)))
{
}

bool ConfigFileWatcher::concernsTarget(const QStringList &eventPaths) const
{
    const QString suffix = QLatin1Char('/') + m_targetName;
    for (const QString &path : eventPaths) {
        if (path == m_targetPath || path.endsWith(suffix) || path == m_watchedDir)
            return true;
    }
    return false;
}

} // namespace vantrel
