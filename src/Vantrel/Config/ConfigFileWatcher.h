#pragma once
// Watches the folder of one file and reports, once per burst, the changes of that file:
// edits in place, atomic replacement (the rename onto its name), creation and removal, and
// events of the folder itself. Other files in the folder, including the temporary files of
// an atomic write, are ignored. Watching the folder rather than the file keeps the watch
// alive across atomic replacement.

#include "Vantrel/Config/SimpleFileWatcher.h"

#include <QString>

#include <functional>

namespace vantrel {

class ConfigFileWatcher : public SimpleFileWatcherOwner
{
public:
    static constexpr int defaultCoalesceDelayMs = 120;

    ConfigFileWatcher(const QString &url, std::function<void()> onChange, int coalesceDelayMs = defaultCoalesceDelayMs);
    ConfigFileWatcher(const ConfigFileWatcher &) = delete; // the filter refers to this object
    ConfigFileWatcher &operator=(const ConfigFileWatcher &) = delete;

    SimpleFileWatcher &watcher() override { return m_watcher; }

    const QString &url() const { return m_url; }
    const QString &watchedDir() const { return m_watchedDir; }
    const QString &targetPath() const { return m_targetPath; }
    const QString &targetName() const { return m_targetName; }

    // The filter: whether a batch of event paths concerns the file.
    bool concernsTarget(const QStringList &eventPaths) const;

private:
    QString m_url;
    QString m_watchedDir;
    QString m_targetPath;
    QString m_targetName;
    SimpleFileWatcher m_watcher;
};

} // namespace vantrel
