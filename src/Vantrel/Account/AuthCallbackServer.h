#pragma once
// The one-shot HTTP listener that receives the end of a browser sign-in: the account site sends
// the browser to "http://localhost:<port>/auth/callback?token=...&email=...&uid=...
// &refreshToken=...&state=...". The listener answers with a "signed in" page, hands the result
// to its completion and closes half a second later.
//
// It binds the loopback addresses only (127.0.0.1, and ::1 on the same port when the system
// has it), reads each request until the end of its head (at most 64 KiB, within 3 s of the
// connection), and accepts a callback only with the pending sign-in's state (SignInAttempts),
// which it consumes. Connections are served side by side; at most 32 wait for their heads at
// once, and a newcomer beyond that closes the oldest of them unanswered, so peers that connect
// and send slowly, or nothing, never keep the browser's callback out. Ten minutes after a start
// without a sign-in it closes by itself (`closedUnused`). Main thread only, never blocking;
// tokens are never logged.

#include "Vantrel/Account/SignInAttempts.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace vantrel {

class AuthCallbackServer : public QObject
{
    Q_OBJECT
public:
    struct AuthResult
    {
        QString token;
        QString email;
        QString uid;
        std::optional<QString> refreshToken;
        friend bool operator==(const AuthResult &, const AuthResult &) = default;
    };
    using Completion = std::function<void(const AuthResult &)>;

    struct Options
    {
        int unusedCloseMs = 10 * 60 * 1000;
        // From the connection to the end of its head; a browser sends the head at once.
        int requestLimitMs = 3000;
        int stopAfterCallbackMs = 500;
        // Connections waiting for their heads at once (at least 1).
        int maxConnections = 32;
        int maxRequestBytes = 64 * 1024;
    };

    // The reply to one request, and the result when it was an accepted callback.
    struct Response
    {
        int status = 400;
        QString contentType = QStringLiteral("text/plain");
        QString body;
        std::optional<AuthResult> result;
    };

    explicit AuthCallbackServer(SignInAttempts &attempts, QObject *parent = nullptr);
    AuthCallbackServer(SignInAttempts &attempts, Options options, QObject *parent = nullptr);
    ~AuthCallbackServer() override;

    static AuthCallbackServer &shared();

    // Stops any previous listener, keeps the completion and listens; the port, or 0 when no
    // listener could be had.
    quint16 start(Completion completion);
    void stop();
    quint16 port() const { return m_port; }
    bool isListening() const { return m_port != 0; }
    // Connections accepted and still waiting for the end of their heads.
    int waitingConnections() const { return int(m_waiting.size()); }

    // Maps a request head (as received) to its reply; consumes the attempt of an accepted one.
    static Response respond(const QByteArray &head, SignInAttempts &attempts);
    // The whole reply as sent.
    static QByteArray encode(const Response &response);
    static QString signedInPage();

Q_SIGNALS:
    // The listener closed after its time without a sign-in.
    void closedUnused();

private:
    void accept(QTcpServer *server);
    void serve(QTcpSocket *socket);

    SignInAttempts &m_attempts;
    Options m_options;
    std::unique_ptr<QTcpServer> m_v4;
    std::unique_ptr<QTcpServer> m_v6;
    QTimer *m_unusedTimer = nullptr;
    Completion m_completion;
    quint16 m_port = 0;
    quint64 m_serial = 0;
    // The connections still waiting for their heads, oldest first, each with what closes it.
    struct Waiting
    {
        QTcpSocket *socket = nullptr;
        std::function<void()> drop;
    };
    std::list<Waiting> m_waiting;
};

} // namespace vantrel
