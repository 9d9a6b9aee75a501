#pragma once

#include "Vantrel/Config/CoalescingFSEventsWatcher.h"

#include <memory>

namespace vantrel {

// Owns one coalescing watcher and starts and stops its stream.
class SimpleFileWatcher
{
public:
    explicit SimpleFileWatcher(std::unique_ptr<CoalescingFSEventsWatcher> watcher);

    void start();
    void stop();
    bool isRunning() const;

private:
    std::unique_ptr<CoalescingFSEventsWatcher> m_watcher;
};

// A class that holds a SimpleFileWatcher and offers start() and stop() through it.
class SimpleFileWatcherOwner
{
public:
    virtual ~SimpleFileWatcherOwner() = default;
    virtual SimpleFileWatcher &watcher() = 0;

    void start() { watcher().start(); }
    void stop() { watcher().stop(); }
};

} // namespace vantrel
