#include "Vantrel/GeneralPane/AccountDeletion.h"

#include "VantrelKit/Net/LoopbackHost.h"

namespace vantrel::AccountDeletion {

namespace {

QUrl formed(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    return url;
}

} // namespace

QUrl deleteUrl(const AccountEndpoints &endpoints)
{
    return formed(endpoints.serviceBase + QStringLiteral("/api/delete-account"));
}

bool isSafeForToken(const QUrl &url)
{
    return LoopbackHost::mayCarrySecret(url);
}

QNetworkRequest makeRequest(const QUrl &url, const QString &token)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

QString statusFor(const AccountHttp::Reply &reply)
{
    if (reply.transportFailed)
        return QStringLiteral("Failed: ") + reply.errorText;
    if (reply.status == 200)
        return accountDeleted;
    return QStringLiteral("Failed (status %1)").arg(reply.status);
}

QUrl sitePage(const AccountEndpoints &endpoints, const QString &pathAndQuery)
{
    return formed(endpoints.siteBase + pathAndQuery);
}

} // namespace vantrel::AccountDeletion
