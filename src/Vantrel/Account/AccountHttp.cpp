#include "Vantrel/Account/AccountHttp.h"

#include "VantrelKit/Async/NextSignal.h"
#include "VantrelProtocol/Json.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace vantrel::AccountHttp {

namespace {

QString describe(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("the request timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("secure connection failed");
    default:
        return QStringLiteral("network error %1").arg(int(error));
    }
}

} // namespace

QCoro::Task<Reply> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb, QByteArray body,
    std::chrono::milliseconds limit)
{
    request.setTransferTimeout(int(limit.count()));
    QNetworkReply *raw = network.sendCustomRequest(request, verb, body);
    QPointer<QNetworkReply> reply(raw);
    // A manager that goes away deletes its replies without a finished signal: the wait
    // resumes then too, and the reply reads as cancelled.
    if (!raw->isFinished())
        co_await QueuedSignal(raw, &QNetworkReply::finished);
    Reply result;
    if (!reply) {
        result.transportFailed = true;
        result.errorText = QStringLiteral("the request was cancelled");
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        result.transportFailed = true;
        result.errorText = describe(reply->error());
    } else {
        result.status = status.toInt();
        result.body = reply->readAll();
    }
    reply->deleteLater();
    co_return result;
}

QByteArray refreshFormBody(const QString &refreshToken)
{
    return QByteArrayLiteral("grant_type=refresh_token&refresh_token=") + QUrl::toPercentEncoding(refreshToken);
}

QCoro::Task<TokenRefresh> refreshIdToken(
    QNetworkAccessManager &network, AccountEndpoints endpoints, QString refreshToken, std::chrono::milliseconds limit)
{
    TokenRefresh result;
    const QUrl url = endpoints.secureTokenUrl();
    if (!url.isValid()) {
        result.sent = false;
        co_return result;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const Reply reply = co_await send(network, request, "POST", refreshFormBody(refreshToken), limit);
    if (reply.transportFailed) {
        result.transportFailed = true;
        result.errorText = reply.errorText;
        co_return result;
    }
    if (reply.status != 200)
        co_return result;
    const std::optional<protocol::AnyCodable> document = protocol::Json::parse(reply.body);
    const protocol::AnyCodable *idToken = document ? document->find(QLatin1StringView("id_token")) : nullptr;
    const protocol::AnyCodable *refresh = document ? document->find(QLatin1StringView("refresh_token")) : nullptr;
    if (!idToken || !idToken->isString())
        co_return result;
    result.idToken = idToken->asString();
    if (refresh && refresh->isString())
        result.refreshToken = refresh->asString();
    co_return result;
}

} // namespace vantrel::AccountHttp
