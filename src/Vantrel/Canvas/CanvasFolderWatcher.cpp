#include "Vantrel/Canvas/CanvasFolderWatcher.h"

#include "Vantrel/Config/CoalescingFSEventsWatcher.h"

#include <QDirIterator>

namespace vantrel {

CanvasFolderWatcher::CanvasFolderWatcher(
    QString folder, int coalesceDelayMs, std::function<void()> onChange, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_delayMs(coalesceDelayMs)
    , m_onChange(std::move(onChange))
{
}

CanvasFolderWatcher::~CanvasFolderWatcher() = default;

bool CanvasFolderWatcher::isRunning() const
{
    return m_watcher && m_watcher->isRunning();
}

void CanvasFolderWatcher::start()
{
    if (isRunning())
        return;
    rebuild(scan());
}

void CanvasFolderWatcher::stop()
{
    if (m_watcher)
        m_watcher->stopStream();
    m_watcher.reset();
    m_folders.clear();
}

QStringList CanvasFolderWatcher::scan() const
{
    QStringList folders { m_folder };
    // Links are not followed: a link to a folder elsewhere is not the session's to watch.
    QDirIterator it(
        m_folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext() && folders.size() < maxFolders)
        folders.append(it.next());
    folders.sort();
    return folders;
}

void CanvasFolderWatcher::rebuild(const QStringList &folders)
{
    if (m_watcher)
        m_watcher->stopStream();
    m_folders = folders;
    m_watcher = std::make_unique<CoalescingFSEventsWatcher>(
        folders, QStringLiteral("ai.vantrel.canvaswatcher"), m_delayMs, [](int, const QStringList &) { return true; },
        [this] { changed(); }, this);
    m_watcher->startStream();
}

void CanvasFolderWatcher::changed()
{
    const QStringList folders = scan();
    if (folders != m_folders) {
        // Replaced after this callback returns: the old watcher is the one calling.
        QMetaObject::invokeMethod(
            this,
            [this, folders] {
                if (m_watcher)
                    rebuild(folders);
            },
            Qt::QueuedConnection);
    }
    if (m_onChange)
        m_onChange();
}

} // namespace vantrel
