#include "InMemoryKeychainStore.h"

namespace vantrel {

std::optional<QString> InMemoryKeychainStore::loadString(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_items.find({service, account});
    if (found == m_items.end())
        return std::nullopt;
    return found->second;
}

bool InMemoryKeychainStore::saveString(const QString &value, const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (m_failWrites)
        return false;
    m_items[{service, account}] = value;
    return true;
}

bool InMemoryKeychainStore::remove(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (m_failWrites)
        return m_items.count({service, account}) == 0;
    m_items.erase({service, account});
    return true;
}

void InMemoryKeychainStore::setFailWrites(bool fail)
{
    QMutexLocker lock(&m_mutex);
    m_failWrites = fail;
}

} // namespace vantrel
