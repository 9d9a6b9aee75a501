#pragma once
// Tells when anything at a few paths may have changed, so that an answer read from them can be
// kept until then instead of being read again on every question.
//
// Each folder among the paths is watched, and the folder of each file (a file that comes, goes
// or is replaced shows there); a file is also watched itself, for a change in place. For a path
// that does not exist the nearest folder above it that does is watched, so that its creation is
// seen; after every change the watches are laid again over what exists then. generation() moves
// on at each change, and at each markChanged() from an owner that knows of a change of its own.
//
// A path that cannot be watched at all (no folder above it exists, or inotify refused it) leaves
// the watch unreliable: isReliable() is then false and owners ask again each time.
//
// Main thread (QFileSystemWatcher).

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>

namespace vantrel {

class PathChangeWatch : public QObject
{
    Q_OBJECT
public:
    explicit PathChangeWatch(QStringList paths, QObject *parent = nullptr);

    quint64 generation() const { return m_generation; }
    bool isReliable() const { return m_reliable; }
    const QStringList &paths() const { return m_paths; }
    // What is watched now (tests look).
    QStringList watched() const;

    void markChanged();

Q_SIGNALS:
    void changed();

private:
    void arm();

    QStringList m_paths;
    QFileSystemWatcher m_watcher;
    quint64 m_generation = 0;
    bool m_reliable = true;
};

} // namespace vantrel
