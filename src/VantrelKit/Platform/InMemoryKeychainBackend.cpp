#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include <QMutexLocker>

namespace vantrel {

std::optional<QByteArray> InMemoryKeychainBackend::loadData(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

bool InMemoryKeychainBackend::addData(const QByteArray &data, const QString &service, const QString &account,
                                      Accessibility)
{
    QMutexLocker lock(&m_mutex);
    if (m_failAdds > 0) {
        --m_failAdds;
        return false;
    }
    if (m_items.contains({service, account}))
        return false;
    m_items.insert({service, account}, data);
    return true;
}

KeychainBackend::DeleteResult InMemoryKeychainBackend::deleteItem(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    return m_items.remove({service, account}) > 0 ? DeleteResult::deleted : DeleteResult::notFound;
}

} // namespace vantrel
