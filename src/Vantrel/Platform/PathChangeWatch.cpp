#include "PathChangeWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vantrel {

namespace {

// The nearest existing folder at or above a path; empty when there is none.
QString nearestFolder(const QString &path)
{
    QString current = QDir::cleanPath(QDir(path).absolutePath());
    while (!current.isEmpty()) {
        const QFileInfo info(current);
        if (info.exists() && info.isDir())
            return current;
        const QString parent = info.path();
        if (parent == current)
            return {};
        current = parent;
    }
    return {};
}

} // namespace

PathChangeWatch::PathChangeWatch(QStringList paths, QObject *parent)
    : QObject(parent)
    , m_paths(std::move(paths))
{
    const auto onChange = [this] {
        arm();
        markChanged();
    };
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, onChange);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, onChange);
    arm();
}

QStringList PathChangeWatch::watched() const
{
    return m_watcher.directories() + m_watcher.files();
}

void PathChangeWatch::markChanged()
{
    ++m_generation;
    Q_EMIT changed();
}

void PathChangeWatch::arm()
{
    QSet<QString> folders;
    QSet<QString> files;
    bool reliable = true;
    for (const QString &path : std::as_const(m_paths)) {
        const QFileInfo info(path);
        if (info.exists() && !info.isDir()) {
            files.insert(info.absoluteFilePath());
            folders.insert(info.absolutePath());
            continue;
        }
        const QString folder = nearestFolder(path);
        if (folder.isEmpty())
            reliable = false;
        else
            folders.insert(folder);
    }
    // Only what differs is touched: re-adding a watched path would drop events between the two.
    const QStringList oldFolders = m_watcher.directories();
    const QStringList oldFiles = m_watcher.files();
    for (const QString &path : oldFolders) {
        if (!folders.contains(path))
            m_watcher.removePath(path);
    }
    for (const QString &path : oldFiles) {
        if (!files.contains(path))
            m_watcher.removePath(path);
    }
    const QSet<QString> stillFolders(oldFolders.begin(), oldFolders.end());
    const QSet<QString> stillFiles(oldFiles.begin(), oldFiles.end());
    for (const QString &path : std::as_const(folders)) {
        if (!stillFolders.contains(path) && !m_watcher.addPath(path))
            reliable = false;
    }
    for (const QString &path : std::as_const(files)) {
        // A replaced file drops out of the watcher by itself; its folder reports the new one.
        if (!stillFiles.contains(path) && !m_watcher.addPath(path))
            reliable = false;
    }
    m_reliable = reliable;
}

} // namespace vantrel
