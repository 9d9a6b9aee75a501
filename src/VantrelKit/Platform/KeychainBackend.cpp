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

QCoro::Task<KeychainBackend::LoadResult> KeychainBackend::loadItem(QString service, QString account)
{
    const std::optional<QByteArray> data = co_await loadData(std::move(service), std::move(account));
    if (!data)
        co_return LoadResult {};
    co_return LoadResult { LoadResult::Status::found, *data };
}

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
