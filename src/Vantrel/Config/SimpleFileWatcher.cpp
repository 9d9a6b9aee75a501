#include "SimpleFileWatcher.h"

namespace vantrel {

SimpleFileWatcher::SimpleFileWatcher(std::unique_ptr<CoalescingFSEventsWatcher> watcher)
    : m_watcher(std::move(watcher))
{
}

void SimpleFileWatcher::start()
{
    m_watcher->startStream();
}

void SimpleFileWatcher::stop()
{
    m_watcher->stopStream();
}

bool SimpleFileWatcher::isRunning() const
{
    return m_watcher->isRunning();
}

} // namespace vantrel
