#pragma once
// A development account service: HTTP/1.1 on loopback standing in for the account web
// service, the account web site and the secure-token service at once, so the whole sign-in
// road runs against it (`make run` and the tests).
//
// - GET /auth/login and /auth/signup (?callback=&source=&state=): a page with a one-click
//   "Continue as" link; only http://localhost:<port>/auth/callback or vantrel://auth/callback
//   is accepted as callback.
// - GET /auth/continue: redirects (302) to the callback with the session (token, e-mail, uid,
//   refresh token, the echoed state; "idToken" in place of "token" for the vantrel:// link).
// - POST /v1/token?key=: the secure-token refresh (form body), JWT-shaped ID tokens whose "exp"
//   is `tokenLifetimeSeconds` ahead.
// - GET /api/integrations/status?agentId=mac-app with "Authorization: Bearer <ID token>": the
//   per-service flags and "availableTools"; 401 for an unknown or expired token, or once when
//   asked to.
// - DELETE /api/delete-account with "Authorization: Bearer <ID token>": 200 for a live token
//   (every token of the account stops working), 401 otherwise.
// - /privacy, /terms and /cookies as plain text; /studio and /studio/settings: small pages.
// - GET /connect?service=gmail|calendar|outlook|outlook-calendar: a page that marks the service
//   connected.
// - POST /api/telegram/pair (bearer): {"link": "<base>/telegram/start?code=…"}, a page of its
//   own; 409 once Telegram is paired; 500 while `telegramPairFailures` lasts.
// - GET /telegram/start?code=: visiting a live link pairs Telegram (as `telegramUsername`).
// - GET /api/telegram/status (bearer): {"connected": …, "telegramUsername": …}.
// - Scripted replies (`telegramPairScript`, `telegramStatusScript`) answer first, in order.
// Every request is recorded.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace vantrel::devgateway {

class DevAccountService : public QObject
{
    Q_OBJECT
public:
    struct RecordedRequest
    {
        QByteArray method;
        QString path;
        QString query; // as sent (percent-encoded)
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    explicit DevAccountService(QObject *parent = nullptr);
    ~DevAccountService() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>".
    QString baseUrl() const;

    // The account that "Continue as" signs in.
    QString email = QStringLiteral("developer@localhost");
    QString uid = QStringLiteral("dev-uid-1");
    QString apiKey = QStringLiteral("dev-secure-token-key");
    // Seconds until an issued ID token expires.
    double tokenLifetimeSeconds = 3600;
    // Seconds since 1970 (tests move it); none: the system clock.
    std::function<double()> now;
    // Integration flags (keys as in the reply) and the tools list; none: no "availableTools".
    QJsonObject integrationFlags;
    std::optional<QStringList> availableTools;
    // The next status request gets 401 (once).
    bool unauthorizedOnce = false;
    // Accounts deleted so far.
    int deletedAccounts = 0;
    // Token refreshes answer 400.
    bool refuseRefresh = false;
    // New refresh tokens on refresh.
    bool rotateRefreshTokens = false;
    // Telegram: paired (by visiting a pairing link, or set here), the name it reports, and
    // how many pairing requests fail with 500 before one succeeds.
    bool telegramPaired = false;
    QString telegramUsername = QStringLiteral("vantrel_dev");
    int telegramPairFailures = 0;
    struct ScriptedReply
    {
        int status = 200;
        QByteArray body;
    };
    QList<ScriptedReply> telegramPairScript;
    QList<ScriptedReply> telegramStatusScript;
    // Pairing links handed out so far (their codes stay live until one is visited).
    QStringList telegramLinks;
    // Replies wait until releaseReplies() (to land a sign-out while a request is in flight).
    bool holdReplies = false;
    void releaseReplies();
    int heldReplies() const { return int(m_held.size()); }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // Issues a session for the account as a sign-in would (for tests that start signed in).
    struct Session
    {
        QString idToken;
        QString refreshToken;
    };
    Session issueSession();
    QString issueIdToken();

    static bool isAcceptedCallback(const QString &callback);

Q_SIGNALS:
    void requestReceived(const QString &path);

private:
    void serve(QTcpSocket *socket);
    QByteArray handle(const RecordedRequest &request);
    double currentTime() const;
    bool isLiveBearer(const RecordedRequest &request) const;
    QSet<QString> m_telegramCodes;

    QTcpServer *m_server = nullptr;
    QList<RecordedRequest> m_requests;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> m_held;
    QSet<QString> m_refreshTokens;
    QMap<QString, double> m_idTokens; // token -> exp
    int m_serial = 0;
};

} // namespace vantrel::devgateway
