#include "DevAccountService.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

namespace vantrel::devgateway {

namespace {

QByteArray response(int status, const QByteArray &reason, const QByteArray &contentType, const QByteArray &body,
    const QList<QPair<QByteArray, QByteArray>> &extra = {})
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &header : extra)
        out += header.first + ": " + header.second + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out + body;
}

QByteArray html(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif;background:#09090b;color:#f2f2f7;text-align:center;"
                          "padding-top:80px}a.button{display:inline-block;padding:12px 24px;border-radius:10px;"
                          "background:#3b82f6;color:#fff;text-decoration:none;font-weight:600}</style></head>"
                          "<body>%2</body></html>")
        .arg(title.toHtmlEscaped(), body)
        .toUtf8();
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomText(int bytes)
{
    QByteArray data(bytes, '\0');
    for (char &c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    return base64Url(data);
}

} // namespace

DevAccountService::DevAccountService(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    integrationFlags = QJsonObject { { QStringLiteral("gmailConnected"), true },
        { QStringLiteral("calendarConnected"), true }, { QStringLiteral("outlookMailConnected"), false },
        { QStringLiteral("outlookCalendarConnected"), false }, { QStringLiteral("telegramConnected"), false } };
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

DevAccountService::~DevAccountService() = default;

bool DevAccountService::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 DevAccountService::port() const
{
    return m_server->serverPort();
}

QString DevAccountService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

double DevAccountService::currentTime() const
{
    return now ? now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString DevAccountService::issueIdToken()
{
    const double exp = currentTime() + tokenLifetimeSeconds;
    const QJsonObject header { { QStringLiteral("alg"), QStringLiteral("none") },
        { QStringLiteral("typ"), QStringLiteral("JWT") } };
    const QJsonObject payload { { QStringLiteral("exp"), qint64(exp) }, { QStringLiteral("sub"), uid },
        { QStringLiteral("email"), email }, { QStringLiteral("n"), ++m_serial } };
    const QString token
        = base64Url(json(header)) + QLatin1Char('.') + base64Url(json(payload)) + QStringLiteral(".dev");
    m_idTokens.insert(token, qint64(exp));
    return token;
}

DevAccountService::Session DevAccountService::issueSession()
{
    Session session { issueIdToken(), QStringLiteral("dev-refresh-") + randomText(12) };
    m_refreshTokens.insert(session.refreshToken);
    return session;
}

bool DevAccountService::isAcceptedCallback(const QString &callback)
{
    if (callback == QLatin1String("vantrel://auth/callback"))
        return true;
    static const QRegularExpression loopback(QStringLiteral("^http://localhost:([0-9]{1,5})/auth/callback$"));
    const QRegularExpressionMatch match = loopback.match(callback);
    return match.hasMatch() && match.captured(1).toInt() > 0 && match.captured(1).toInt() < 65536;
}

void DevAccountService::releaseReplies()
{
    holdReplies = false;
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, reply] : held) {
        if (!socket)
            continue;
        socket->write(reply);
        socket->disconnectFromHost();
    }
}

bool DevAccountService::isLiveBearer(const RecordedRequest &request) const
{
    const QByteArray authorization = request.headers.value("authorization");
    const QString token = QString::fromUtf8(authorization.mid(7));
    return authorization.startsWith("Bearer ") && m_idTokens.contains(token) && m_idTokens.value(token) > currentTime();
}

QList<DevAccountService::RecordedRequest> DevAccountService::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &request : m_requests) {
        if (request.path == path)
            out.append(request);
    }
    return out;
}

void DevAccountService::serve(QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer->size() > 256 * 1024)
                socket->abort();
            return;
        }
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() < 2) {
            socket->write(response(400, "Bad Request", "text/plain", "Bad Request"));
            socket->disconnectFromHost();
            return;
        }
        request.method = first.at(0);
        const QString target = QString::fromUtf8(first.at(1));
        const qsizetype question = target.indexOf(QLatin1Char('?'));
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QString() : target.mid(question + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headEnd + 4 + length)
            return;
        request.body = buffer->mid(headEnd + 4, length);
        buffer->clear();
        m_requests.append(request);
        const QByteArray reply = handle(request);
        if (holdReplies) {
            m_held.append({ QPointer<QTcpSocket>(socket), reply });
        } else {
            socket->write(reply);
            socket->disconnectFromHost();
        }
        Q_EMIT requestReceived(request.path);
    });
}

QByteArray DevAccountService::handle(const RecordedRequest &request)
{
    const QUrlQuery query(request.query);
    const auto param
        = [&query](const char *name) { return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
    if (request.path == QLatin1String("/auth/login") || request.path == QLatin1String("/auth/signup")) {
        const QString callback = param("callback");
        if (!isAcceptedCallback(callback))
            return response(400, "Bad Request", "text/plain", "Unsupported callback");
        QUrlQuery next;
        next.addQueryItem(QStringLiteral("callback"), QString::fromLatin1(QUrl::toPercentEncoding(callback)));
        next.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(param("state"))));
        const QString href = QStringLiteral("/auth/continue?") + next.toString(QUrl::FullyEncoded);
        const bool signUp = request.path == QLatin1String("/auth/signup");
        return response(200, "OK", "text/html; charset=utf-8",
            html(signUp ? QStringLiteral("Create your Vantrel account") : QStringLiteral("Sign in to Vantrel"),
                QStringLiteral("<h1>%1</h1><p>Development account service</p>"
                               "<p><a class=\"button\" id=\"continue\" href=\"%2\">Continue as %3</a></p>")
                    .arg(signUp ? QStringLiteral("Create your Vantrel account") : QStringLiteral("Sign in to Vantrel"),
                        href.toHtmlEscaped(), email.toHtmlEscaped())));
    }
    if (request.path == QLatin1String("/auth/continue")) {
        const QString callback = param("callback");
        if (!isAcceptedCallback(callback))
            return response(400, "Bad Request", "text/plain", "Unsupported callback");
        const Session session = issueSession();
        const bool link = callback.startsWith(QLatin1String("vantrel:"));
        QUrlQuery back;
        const auto add = [&back](const QString &name, const QString &value) {
            back.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        };
        add(link ? QStringLiteral("idToken") : QStringLiteral("token"), session.idToken);
        add(QStringLiteral("email"), email);
        add(QStringLiteral("uid"), uid);
        add(QStringLiteral("refreshToken"), session.refreshToken);
        add(QStringLiteral("state"), param("state"));
        const QByteArray location = (callback + QLatin1Char('?') + back.toString(QUrl::FullyEncoded)).toUtf8();
        return response(302, "Found", "text/plain", "Redirecting", { { "Location", location } });
    }
    if (request.path == QLatin1String("/v1/token")) {
        if (request.method != "POST" || param("key") != apiKey)
            return response(400, "Bad Request", "application/json", R"({"error":"invalid request"})");
        const QUrlQuery form(QString::fromUtf8(request.body));
        const QString grant = form.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded);
        const QString refresh = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
        if (refuseRefresh || grant != QLatin1String("refresh_token") || !m_refreshTokens.contains(refresh))
            return response(400, "Bad Request", "application/json", R"({"error":"INVALID_REFRESH_TOKEN"})");
        QJsonObject reply { { QStringLiteral("id_token"), issueIdToken() },
            { QStringLiteral("expires_in"), QString::number(qint64(tokenLifetimeSeconds)) } };
        if (rotateRefreshTokens) {
            const QString next = QStringLiteral("dev-refresh-") + randomText(12);
            m_refreshTokens.insert(next);
            reply.insert(QStringLiteral("refresh_token"), next);
        }
        return response(200, "OK", "application/json", json(reply));
    }
    if (request.path == QLatin1String("/api/integrations/status")) {
        const QByteArray authorization = request.headers.value("authorization");
        const QString token = QString::fromUtf8(authorization.mid(7));
        const bool known = authorization.startsWith("Bearer ") && m_idTokens.contains(token)
            && m_idTokens.value(token) > currentTime();
        if (unauthorizedOnce || !known) {
            unauthorizedOnce = false;
            return response(401, "Unauthorized", "application/json", R"({"error":"unauthorized"})");
        }
        QJsonObject reply = integrationFlags;
        if (availableTools)
            reply.insert(QStringLiteral("availableTools"), QJsonArray::fromStringList(*availableTools));
        return response(200, "OK", "application/json", json(reply));
    }
    if (request.path == QLatin1String("/api/delete-account")) {
        if (request.method != "DELETE")
            return response(405, "Method Not Allowed", "application/json", R"({"error":"method not allowed"})");
        const QByteArray authorization = request.headers.value("authorization");
        const QString token = QString::fromUtf8(authorization.mid(7));
        if (!authorization.startsWith("Bearer ") || !m_idTokens.contains(token)
            || m_idTokens.value(token) <= currentTime())
            return response(401, "Unauthorized", "application/json", R"({"error":"unauthorized"})");
        // The account is gone: none of its tokens works any more.
        m_idTokens.clear();
        m_refreshTokens.clear();
        ++deletedAccounts;
        return response(200, "OK", "application/json", R"({"deleted":true})");
    }
    if (request.path == QLatin1String("/cookies") || request.path == QLatin1String("/privacy")
        || request.path == QLatin1String("/terms")) {
        return response(200, "OK", "text/plain; charset=utf-8",
            (QStringLiteral("Vantrel ") + request.path.mid(1) + QStringLiteral(" (development account service)\n"))
                .toUtf8());
    }
    if (request.path == QLatin1String("/api/telegram/pair")) {
        if (request.method != "POST")
            return response(405, "Method Not Allowed", "application/json", R"({"error":"method not allowed"})");
        if (!isLiveBearer(request))
            return response(401, "Unauthorized", "application/json", R"({"error":"unauthorized"})");
        if (!telegramPairScript.isEmpty()) {
            const ScriptedReply scripted = telegramPairScript.takeFirst();
            return response(scripted.status, "Scripted", "application/json", scripted.body);
        }
        if (telegramPaired)
            return response(409, "Conflict", "application/json", R"({"error":"already connected"})");
        if (telegramPairFailures > 0) {
            --telegramPairFailures;
            return response(500, "Internal Server Error", "application/json", R"({"error":"pairing unavailable"})");
        }
        const QString code = randomText(9);
        m_telegramCodes.insert(code);
        const QString link = baseUrl() + QStringLiteral("/telegram/start?code=") + code;
        telegramLinks.append(link);
        return response(200, "OK", "application/json", json(QJsonObject { { QStringLiteral("link"), link } }));
    }
    if (request.path == QLatin1String("/telegram/start")) {
        if (!m_telegramCodes.remove(param("code")))
            return response(404, "Not Found", "text/html; charset=utf-8",
                html(QStringLiteral("Vantrel"), QStringLiteral("<h1>This pairing link has expired</h1>")));
        telegramPaired = true;
        integrationFlags.insert(QStringLiteral("telegramConnected"), true);
        return response(200, "OK", "text/html; charset=utf-8",
            html(QStringLiteral("Vantrel"),
                QStringLiteral("<h1>Telegram connected</h1><p>Development account service: paired as @%1</p>")
                    .arg(telegramUsername.toHtmlEscaped())));
    }
    if (request.path == QLatin1String("/api/telegram/status")) {
        if (!isLiveBearer(request))
            return response(401, "Unauthorized", "application/json", R"({"error":"unauthorized"})");
        if (!telegramStatusScript.isEmpty()) {
            const ScriptedReply scripted = telegramStatusScript.takeFirst();
            return response(scripted.status, "Scripted", "application/json", scripted.body);
        }
        QJsonObject reply { { QStringLiteral("connected"), telegramPaired } };
        if (telegramPaired)
            reply.insert(QStringLiteral("telegramUsername"), telegramUsername);
        return response(200, "OK", "application/json", json(reply));
    }
    if (request.path == QLatin1String("/connect")) {
        static const QMap<QString, QString> flags { { QStringLiteral("gmail"), QStringLiteral("gmailConnected") },
            { QStringLiteral("calendar"), QStringLiteral("calendarConnected") },
            { QStringLiteral("outlook"), QStringLiteral("outlookMailConnected") },
            { QStringLiteral("outlook-calendar"), QStringLiteral("outlookCalendarConnected") } };
        const QString service = param("service");
        if (flags.contains(service)) {
            integrationFlags.insert(flags.value(service), true);
            return response(200, "OK", "text/html; charset=utf-8",
                html(QStringLiteral("Vantrel"),
                    QStringLiteral("<h1>%1 connected</h1><p>Development account service</p>")
                        .arg(service.toHtmlEscaped())));
        }
    }
    if (request.path == QLatin1String("/studio") || request.path == QLatin1String("/studio/settings")
        || request.path == QLatin1String("/connect")) {
        return response(200, "OK", "text/html; charset=utf-8",
            html(QStringLiteral("Vantrel"),
                QStringLiteral("<h1>%1</h1><p>Development account service</p>").arg(request.path.toHtmlEscaped())));
    }
    return response(404, "Not Found", "text/plain", "Not Found");
}

} // namespace vantrel::devgateway
