#include "Vantrel/Account/AuthCallbackServer.h"

#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>

namespace vantrel {

namespace {

Logger logger()
{
    return Logger::make(QStringLiteral("auth.callback"));
}

QString reason(int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 400:
        return QStringLiteral("Bad Request");
    case 404:
        return QStringLiteral("Not Found");
    default:
        return QStringLiteral("Error");
    }
}

AuthCallbackServer::Response plain(int status, const QString &body)
{
    AuthCallbackServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

// Items in order, names and values percent-decoded ("+" stays), items without "=" dropped,
// the last of a repeated name wins.
std::map<QString, QString> queryItems(const QString &query)
{
    std::map<QString, QString> items;
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        const QString value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        items[name] = value;
    }
    return items;
}

} // namespace

AuthCallbackServer::AuthCallbackServer(SignInAttempts &attempts, QObject *parent)
    : AuthCallbackServer(attempts, Options(), parent)
{
}

AuthCallbackServer::AuthCallbackServer(SignInAttempts &attempts, Options options, QObject *parent)
    : QObject(parent)
    , m_attempts(attempts)
    , m_options(options)
    , m_unusedTimer(new QTimer(this))
{
    m_unusedTimer->setSingleShot(true);
    connect(m_unusedTimer, &QTimer::timeout, this, [this] {
        logger().info(QStringLiteral("Auth callback server closed: no sign-in arrived"));
        stop();
        Q_EMIT closedUnused();
    });
}

AuthCallbackServer::~AuthCallbackServer()
{
    // Closed while the list that tracks them still exists: a socket destroyed later as a child
    // then has nothing left to report.
    while (!m_waiting.empty()) {
        const std::function<void()> drop = m_waiting.front().drop;
        drop();
    }
}

AuthCallbackServer &AuthCallbackServer::shared()
{
    return SharedInstance<AuthCallbackServer>::get();
}

quint16 AuthCallbackServer::start(Completion completion)
{
    stop();
    m_completion = std::move(completion);
    auto v4 = std::make_unique<QTcpServer>();
    if (!v4->listen(QHostAddress::LocalHost, 0)) {
        logger().error(QStringLiteral("Failed to create auth callback listener: ") + v4->errorString());
        m_completion = {};
        return 0;
    }
    const quint16 port = v4->serverPort();
    auto v6 = std::make_unique<QTcpServer>();
    // "localhost" may resolve to ::1 first; without IPv6 the IPv4 listener serves alone.
    if (!v6->listen(QHostAddress::LocalHostIPv6, port))
        v6.reset();
    m_v4 = std::move(v4);
    m_v6 = std::move(v6);
    for (QTcpServer *server : { m_v4.get(), m_v6.get() }) {
        if (!server)
            continue;
        server->setMaxPendingConnections(m_options.maxConnections);
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
    }
    m_port = port;
    ++m_serial;
    m_unusedTimer->start(m_options.unusedCloseMs);
    logger().info(QStringLiteral("Auth callback server ready on port ") + QString::number(port));
    return port;
}

void AuthCallbackServer::stop()
{
    m_unusedTimer->stop();
    m_v4.reset();
    m_v6.reset();
    m_port = 0;
    m_completion = {};
}

void AuthCallbackServer::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // A newcomer is never turned away for peers that have not finished their heads: the
        // oldest of them makes room. A browser's callback arrives whole right after it connects,
        // so peers that trickle bytes or send nothing cannot keep it out.
        while (!m_waiting.empty() && qsizetype(m_waiting.size()) >= std::max(1, m_options.maxConnections)) {
            logger().debug(QStringLiteral("Auth callback connection closed to make room: no complete request"));
            const std::function<void()> drop = m_waiting.front().drop;
            drop();
        }
        // The connection outlives a stopped listener until it has its reply.
        socket->setParent(this);
        serve(socket);
    }
}

void AuthCallbackServer::serve(QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    auto *limit = new QTimer(socket);
    limit->setSingleShot(true);
    const auto finish = [this, socket, done] {
        if (*done)
            return;
        *done = true;
        m_waiting.remove_if([socket](const Waiting &w) { return w.socket == socket; });
        socket->disconnectFromHost();
        socket->deleteLater();
    };
    // Closed unanswered, whatever it has sent so far: a head cut short is never judged.
    const auto drop = [socket, finish] {
        finish();
        socket->abort();
    };
    m_waiting.push_back({ socket, drop });
    const quint64 serial = m_serial;
    const auto handle = [this, socket, buffer, done, finish, serial] {
        if (*done)
            return;
        if (buffer->isEmpty()) {
            finish();
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(*buffer);
        Q_UNUSED(text);
        if (decoder.hasError()) {
            finish();
            return;
        }
        Response response = respond(*buffer, m_attempts);
        socket->write(encode(response));
        socket->flush();
        if (response.result) {
            logger().info(QStringLiteral("Auth callback received for ") + response.result->email);
            // Only the listener that served it closes; a newer start stays.
            QTimer::singleShot(m_options.stopAfterCallbackMs, this, [this, serial] {
                if (m_serial == serial)
                    stop();
            });
            if (m_completion && m_serial == serial) {
                const Completion completion = m_completion;
                completion(*response.result);
            }
        }
        finish();
    };
    connect(limit, &QTimer::timeout, socket, [finish] { finish(); });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, handle] {
        // Nothing past the cap is read, however it arrives: a head that ends beyond it is
        // judged on its first bytes only, never parsed whole.
        buffer->append(socket->read(std::max<qint64>(0, m_options.maxRequestBytes - buffer->size())));
        if (buffer->size() >= m_options.maxRequestBytes || buffer->contains("\r\n\r\n"))
            handle();
    });
    // A peer that ends its side early is judged on what it sent.
    connect(socket, &QTcpSocket::disconnected, socket, [handle] { handle(); });
    connect(socket, &QTcpSocket::errorOccurred, socket, [socket, finish](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        logger().error(QStringLiteral("Auth callback connection error: ") + socket->errorString());
        finish();
    });
    limit->start(m_options.requestLimitMs);
    if (socket->bytesAvailable() > 0)
        Q_EMIT socket->readyRead();
}

AuthCallbackServer::Response AuthCallbackServer::respond(const QByteArray &head, SignInAttempts &attempts)
{
    const QString text = QString::fromUtf8(head);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return plain(400, QStringLiteral("Bad Request"));
    const QStringList pieces = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return plain(400, QStringLiteral("Bad Request"));
    const QString target = pieces.at(1);
    if (!target.startsWith(QLatin1String("/auth/callback")))
        return plain(404, QStringLiteral("Not Found"));
    const QUrl url(QStringLiteral("http://localhost") + target, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return plain(400, QStringLiteral("Invalid request"));
    const std::map<QString, QString> items = queryItems(url.query(QUrl::FullyEncoded));
    const auto value = [&items](const char *name) -> std::optional<QString> {
        const auto it = items.find(QString::fromLatin1(name));
        if (it == items.end())
            return std::nullopt;
        return it->second;
    };
    const auto token = value("token");
    const auto email = value("email");
    const auto uid = value("uid");
    if (!token || token->isEmpty() || !email || email->isEmpty() || !uid || uid->isEmpty())
        return plain(400, QStringLiteral("Missing required parameters (token, email, uid)"));
    // Only the sign-in this app started, once.
    const auto state = value("state");
    if (!state || !attempts.consume(*state)) {
        logger().warning(QStringLiteral("Auth callback refused: no pending sign-in with that state"));
        return plain(400, QStringLiteral("Invalid request"));
    }
    Response response;
    response.status = 200;
    response.contentType = QStringLiteral("text/html");
    response.body = signedInPage();
    response.result = AuthResult { *token, *email, *uid, value("refreshToken") };
    return response;
}

QByteArray AuthCallbackServer::encode(const Response &response)
{
    const QByteArray body = response.body.toUtf8();
    const QStringList pieces {
        QStringLiteral("HTTP/1.1 %1 %2").arg(response.status).arg(reason(response.status)),
        QStringLiteral("Content-Type: %1; charset=utf-8").arg(response.contentType),
        QStringLiteral("Content-Length: %1").arg(body.size()),
        QStringLiteral("Connection: close"),
        QString(),
    };
    return pieces.join(QStringLiteral("\r\n")).toUtf8() + "\r\n" + body;
}

QString AuthCallbackServer::signedInPage()
{
    return QStringLiteral(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vantrel - Signed In</title>
<style>
  html, body { height: 100%; margin: 0; }
  body { background: #09090b; color: #f2f2f7; display: flex; align-items: center; justify-content: center;
         font-family: system-ui, -apple-system, "Segoe UI", Cantarell, Ubuntu, sans-serif; text-align: center; }
  .badge { width: 64px; height: 64px; border-radius: 50%; background: #3b82f6; margin: 0 auto 20px;
           display: flex; align-items: center; justify-content: center; animation: pop 0.3s ease-out; }
  @keyframes pop { from { transform: scale(0); } to { transform: scale(1); } }
  h1 { font-size: 24px; font-weight: 600; margin: 0 0 8px; }
  p { color: #a1a1aa; margin: 0 0 6px; }
  .small { color: #71717a; font-size: 13px; }
</style>
</head>
<body>
<div>
  <div class="badge"><svg width="32" height="32" viewBox="0 0 24 24" fill="none" stroke="#ffffff" stroke-width="3"
    stroke-linecap="round" stroke-linejoin="round"><path d="M5 12.5l4.5 4.5L19 7.5"/></svg></div>
  <h1>You're signed in</h1>
  <p>You can close this tab and return to the Vantrel app.</p>
  <p class="small">This window will close automatically.</p>
</div>
<script>setTimeout(function () { window.close(); }, 3000);</script>
</body>
</html>
)");
}

} // namespace vantrel
