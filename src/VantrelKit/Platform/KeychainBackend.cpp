#include "VantrelKit/Platform/KeychainBackend.h"

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include <QMutex>

namespace vantrel {

namespace {
QMutex sharedMutex;
std::shared_ptr<KeychainBackend> &sharedSlot()
{
    static std::shared_ptr<KeychainBackend> backend = std::make_shared<InMemoryKeychainBackend>();
    return backend;
}
} // namespace

std::shared_ptr<KeychainBackend> KeychainBackend::shared()
{
    QMutexLocker lock(&sharedMutex);
    return sharedSlot();
}

void KeychainBackend::setShared(std::shared_ptr<KeychainBackend> backend)
{
    QMutexLocker lock(&sharedMutex);
    if (backend)
        sharedSlot() = std::move(backend);
}

} // namespace vantrel
