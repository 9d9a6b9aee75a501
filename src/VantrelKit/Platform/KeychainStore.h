#pragma once
// Generic-password secrets by service and account: the one place secrets are kept.
//
// Synchronous, like the platform keychain it stands for. The default store is the desktop
// keyring (Secret Service through qtkeychain); tests use InMemoryKeychainStore.

#include <QString>

#include <optional>

namespace vantrel {

class KeychainStore
{
public:
    virtual ~KeychainStore() = default;

    virtual std::optional<QString> loadString(const QString &service, const QString &account) = 0;
    // True when the secret was kept.
    virtual bool saveString(const QString &value, const QString &service, const QString &account) = 0;
    // True when no secret is left under the name afterwards.
    virtual bool remove(const QString &service, const QString &account) = 0;

    // The process-wide store: the desktop keyring.
    static KeychainStore &shared();
};

} // namespace vantrel
