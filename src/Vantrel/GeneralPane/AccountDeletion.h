#pragma once
// "Delete Account": one DELETE of "<account service>/api/delete-account" carrying the stored ID
// token as a Bearer token, with a 60 s limit; 200 signs the user out. The token only travels
// over https (plain http only to a loopback host, for tests and development), no redirect is
// followed (it would carry the token elsewhere), and the token is never logged.

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Account/AccountHttp.h"

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace vantrel::AccountDeletion {

inline constexpr std::chrono::milliseconds timeLimit { 60000 };

// The address; invalid when the base does not form one.
QUrl deleteUrl(const AccountEndpoints &endpoints);
// https, or http to a loopback host.
bool isSafeForToken(const QUrl &url);
QNetworkRequest makeRequest(const QUrl &url, const QString &token);
// "Account deleted" for 200, "Failed: …" for a transport failure, "Failed (status N)" else.
QString statusFor(const AccountHttp::Reply &reply);

inline const QString notSignedIn = QStringLiteral("Not signed in");
inline const QString accountDeleted = QStringLiteral("Account deleted");
inline const QString insecureAddress = QStringLiteral("Failed: the account service address must use https://");

// A page of the account web site ("/privacy", "/auth/signup?…"); invalid when none forms.
QUrl sitePage(const AccountEndpoints &endpoints, const QString &pathAndQuery);

} // namespace vantrel::AccountDeletion
