#pragma once

#include "KeychainStore.h"

#include <QMutex>

#include <map>

namespace vantrel {

// Secrets held in memory for the life of the object: the test store, and the session-only
// fallback when no keyring is available.
class InMemoryKeychainStore : public KeychainStore
{
public:
    std::optional<QString> loadString(const QString &service, const QString &account) override;
    bool saveString(const QString &value, const QString &service, const QString &account) override;
    bool remove(const QString &service, const QString &account) override;

    // Makes the next writes fail, as a locked or missing keyring would.
    void setFailWrites(bool fail);

private:
    QMutex m_mutex;
    std::map<std::pair<QString, QString>, QString> m_items;
    bool m_failWrites = false;
};

} // namespace vantrel
