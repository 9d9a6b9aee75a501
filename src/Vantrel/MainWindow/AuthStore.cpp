#include "AuthStore.h"

#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

AuthStore::AuthStore(std::shared_ptr<UserDefaults> defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? std::move(defaults) : std::make_shared<UserDefaults>())
{
    const std::optional<QString> stored = m_defaults->string(emailDefaultsKey);
    if (stored && !stored->trimmed().isEmpty())
        m_email = stored->trimmed();
}

AuthStore::~AuthStore() = default;

AuthStore &AuthStore::shared()
{
    return SharedInstance<AuthStore>::get();
}

void AuthStore::signIn(const QString &email)
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return;
    m_email = trimmed;
    m_defaults->setString(emailDefaultsKey, trimmed);
    Q_EMIT authStoreDidChange();
}

void AuthStore::signOut()
{
    m_email.reset();
    m_defaults->remove(emailDefaultsKey);
    Q_EMIT authStoreDidChange();
}

} // namespace vantrel
