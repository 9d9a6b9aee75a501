#pragma once

#include "InMemoryKeychainStore.h"
#include "KeychainStore.h"

namespace vantrel {

// The desktop keyring through qtkeychain (Secret Service on Linux). Without a usable keyring
// a secret lives for this session only, never in a file; the user is warned once in the log.
class QtKeychainStore : public KeychainStore
{
public:
    std::optional<QString> loadString(const QString &service, const QString &account) override;
    bool saveString(const QString &value, const QString &service, const QString &account) override;
    bool remove(const QString &service, const QString &account) override;

private:
    void noteKeyringUnavailable(const QString &reason);

    InMemoryKeychainStore m_session;
    bool m_warned = false;
};

} // namespace vantrel
