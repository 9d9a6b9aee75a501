#pragma once
// The account's HTTP exchanges: one request with a time limit, and the secure-token refresh
// built on it (shared by the session store and the account manager). Replies are results,
// never exceptions. Error texts name the failure only: no URL (it carries the API key), no
// token, no body.

#include "Vantrel/Account/AccountEndpoints.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace vantrel::AccountHttp {

struct Reply
{
    // The request never got an HTTP reply (refused, timed out, cancelled).
    bool transportFailed = false;
    // Token-free description of a transport failure.
    QString errorText;
    int status = 0;
    QByteArray body;
};

QCoro::Task<Reply> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb, QByteArray body,
    std::chrono::milliseconds limit);

// "grant_type=refresh_token&refresh_token=<percent-encoded token>".
QByteArray refreshFormBody(const QString &refreshToken);

struct TokenRefresh
{
    // Set on success (status 200 and a JSON object with a text "id_token").
    std::optional<QString> idToken;
    // A new refresh token when the reply carried one.
    std::optional<QString> refreshToken;
    bool transportFailed = false;
    QString errorText;
    // False when no request URL could be formed (nothing was sent).
    bool sent = true;
};

QCoro::Task<TokenRefresh> refreshIdToken(
    QNetworkAccessManager &network, AccountEndpoints endpoints, QString refreshToken, std::chrono::milliseconds limit);

} // namespace vantrel::AccountHttp
