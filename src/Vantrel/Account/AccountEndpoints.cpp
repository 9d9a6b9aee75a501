#include "Vantrel/Account/AccountEndpoints.h"

#include "Vantrel/Platform/UserDefaults.h"

#include <QUrlQuery>

namespace vantrel {

namespace {

QString trimmedBase(QString value)
{
    value = value.trimmed();
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QString setting(const UserDefaults &defaults, const QString &key, const QString &fallback)
{
    const auto stored = defaults.string(key);
    if (stored && !stored->trimmed().isEmpty())
        return stored->trimmed();
    return fallback;
}

} // namespace

AccountEndpoints AccountEndpoints::builtIn()
{
    AccountEndpoints endpoints;
    endpoints.serviceBase = QStringLiteral("https://api.vantrel.ai");
    endpoints.siteBase = QStringLiteral("https://vantrel.ai");
    endpoints.secureTokenBase = QStringLiteral("https://securetoken.googleapis.com");
    endpoints.secureTokenApiKey = QStringLiteral("AIzaSyC7vN3rTq1Lw8Xk2Jp5Hd9Fb4Gm6Ys0Ue1");
    return endpoints;
}

AccountEndpoints AccountEndpoints::current(const UserDefaults &defaults)
{
    const AccountEndpoints fallback = builtIn();
    AccountEndpoints endpoints;
    endpoints.serviceBase = trimmedBase(setting(defaults, serviceUrlKey, fallback.serviceBase));
    endpoints.siteBase = trimmedBase(setting(defaults, siteUrlKey, fallback.siteBase));
    endpoints.secureTokenBase = trimmedBase(setting(defaults, secureTokenUrlKey, fallback.secureTokenBase));
    endpoints.secureTokenApiKey = setting(defaults, secureTokenApiKeyKey, fallback.secureTokenApiKey);
    return endpoints;
}

QUrl AccountEndpoints::secureTokenUrl() const
{
    QUrl url(secureTokenBase + QStringLiteral("/v1/token"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(secureTokenApiKey)));
    url.setQuery(query);
    return url;
}

QUrl AccountEndpoints::integrationStatusUrl() const
{
    const QUrl url(serviceBase + QStringLiteral("/api/integrations/status?agentId=mac-app"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    return url;
}

} // namespace vantrel
