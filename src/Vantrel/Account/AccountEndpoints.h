#pragma once
// The four outside addresses of the web account: the account web service (integration status,
// connect pages), the account web site (sign-in, sign-up, privacy, terms, account settings),
// the secure-token service that renews ID tokens, and that service's API key. Each is a setting
// in the standard user defaults with a built-in default, so a deployment (or `make run`, which
// points them at the development account service) can change them without a new build. The
// API key is never logged.

#include <QString>
#include <QUrl>

namespace vantrel {

class UserDefaults;

struct AccountEndpoints
{
    static inline const QString serviceUrlKey = QStringLiteral("vantrel.account.serviceURL");
    static inline const QString siteUrlKey = QStringLiteral("vantrel.account.siteURL");
    static inline const QString secureTokenUrlKey = QStringLiteral("vantrel.account.secureTokenURL");
    static inline const QString secureTokenApiKeyKey = QStringLiteral("vantrel.account.secureTokenAPIKey");

    // Base addresses without a trailing slash.
    QString serviceBase;
    QString siteBase;
    QString secureTokenBase;
    QString secureTokenApiKey;

    // From the settings, each blank one replaced by its default.
    static AccountEndpoints current(const UserDefaults &defaults);
    static AccountEndpoints builtIn();

    // "<secure token base>/v1/token?key=<api key>"; invalid when the base is not a URL.
    QUrl secureTokenUrl() const;
    // "<service base>/api/integrations/status?agentId=mac-app".
    QUrl integrationStatusUrl() const;
};

} // namespace vantrel
