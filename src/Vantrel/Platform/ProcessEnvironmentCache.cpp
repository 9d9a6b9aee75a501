#include "ProcessEnvironmentCache.h"

#include <QMutex>

#include <vector>

extern char **environ;

namespace vantrel::ProcessEnvironmentCache {

namespace {

std::vector<const char *> entries()
{
    std::vector<const char *> out;
    for (char **entry = environ; entry && *entry; ++entry)
        out.push_back(*entry);
    return out;
}

struct Known
{
    QMutex mutex;
    std::vector<const char *> entries;
    QProcessEnvironment environment;
    bool valid = false;
    quint64 generation = 0;
};

// With the lock held: makes the kept environment match the process's.
void refreshLocked(Known &known)
{
    std::vector<const char *> now = entries();
    if (!known.valid || now != known.entries) {
        known.environment = QProcessEnvironment::systemEnvironment();
        known.entries = std::move(now);
        known.valid = true;
        ++known.generation;
    }
}

Known &known()
{
    static Known slot;
    return slot;
}

} // namespace

QProcessEnvironment current()
{
    Known &k = known();
    QMutexLocker lock(&k.mutex);
    refreshLocked(k);
    return k.environment;
}

quint64 generation()
{
    Known &k = known();
    QMutexLocker lock(&k.mutex);
    refreshLocked(k);
    return k.generation;
}

} // namespace vantrel::ProcessEnvironmentCache
