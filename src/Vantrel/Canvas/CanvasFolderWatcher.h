#pragma once
// Watches a session folder and every folder below it, and calls back once per burst of
// changes (the coalescing delay after the first change; later changes in that window are
// absorbed). inotify watches are not recursive: after each burst the tree is scanned again and
// folders that appeared are watched too. Main thread.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace vantrel {

class CoalescingFSEventsWatcher;

class CanvasFolderWatcher : public QObject
{
    Q_OBJECT
public:
    // At most this many folders are watched; deeper trees are watched in part.
    static constexpr int maxFolders = 512;

    CanvasFolderWatcher(QString folder, int coalesceDelayMs, std::function<void()> onChange, QObject *parent = nullptr);
    ~CanvasFolderWatcher() override;

    void start();
    void stop();
    bool isRunning() const;
    const QStringList &watchedFolders() const { return m_folders; }

private:
    QStringList scan() const;
    void rebuild(const QStringList &folders);
    void changed();

    QString m_folder;
    int m_delayMs;
    std::function<void()> m_onChange;
    QStringList m_folders;
    std::unique_ptr<CoalescingFSEventsWatcher> m_watcher;
};

} // namespace vantrel
