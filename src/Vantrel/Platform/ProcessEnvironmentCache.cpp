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

} // namespace

QProcessEnvironment current()
{
    static QMutex mutex;
    static std::vector<const char *> knownEntries;
    static QProcessEnvironment known;
    static bool valid = false;
    QMutexLocker lock(&mutex);
    std::vector<const char *> now = entries();
    if (!valid || now != knownEntries) {
        known = QProcessEnvironment::systemEnvironment();
        knownEntries = std::move(now);
        valid = true;
    }
    return known;
}

} // namespace vantrel::ProcessEnvironmentCache
