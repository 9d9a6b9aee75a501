#include "ExecApprovalsCommands.h"

#include "GatewayClient.h"

#include "Vantrel/ExecApprovals/ExecApprovalsSocketServer.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "VantrelProtocol/Json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QUuid>
#include <QWebSocket>

#include <QCoro/QCoroSignal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace vantrel::devtool {

namespace {

using protocol::AnyCodable;

int print(const AnyCodable &value, int status)
{
    QTextStream(stdout) << protocol::Json::serialize(value).value_or(QByteArrayLiteral("null")) << '\n';
    return status;
}

int fail(const QString &message, int status = 1)
{
    return print(AnyCodable(AnyCodable::Object {
                     { QStringLiteral("ok"), AnyCodable(false) }, { QStringLiteral("error"), AnyCodable(message) } }),
        status);
}

// The app's reply line, read as any peer of the socket reads it; {} when it is not an object.
AnyCodable replyObject(const QByteArray &reply)
{
    std::optional<AnyCodable> value = protocol::Json::parse(reply);
    return value && value->isObject() ? *value : AnyCodable(AnyCodable::Object {});
}

QString option(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// One line out, one line back: a blocking exchange is fine for a command-line tool.
// Every `--env NAME=VALUE` given (none: nothing).
std::optional<ExecEnvironment> envOptions(const QStringList &args)
{
    std::optional<ExecEnvironment> env;
    for (qsizetype at = 0; at + 1 < args.size(); ++at) {
        if (args.at(at) != QLatin1String("--env"))
            continue;
        const QString pair = args.at(at + 1);
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        if (!env)
            env.emplace();
        env->insert(pair.left(equals), pair.mid(equals + 1));
    }
    return env;
}

std::optional<QByteArray> exchange(const QString &path, const QByteArray &line, QString *error)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (fd < 0 || bytes.size() >= qsizetype(sizeof(address.sun_path))) {
        *error = QStringLiteral("cannot reach the approvals socket");
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        *error = QStringLiteral("cannot connect to ") + path + QStringLiteral(": ")
            + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return std::nullopt;
    }
    ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
    QByteArray reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;)
        reply.append(buffer, n);
    ::close(fd);
    return reply.trimmed();
}

int socketRequest(const QStringList &args)
{
    const QString command = option(args, QStringLiteral("--command"));
    if (command.trimmed().isEmpty())
        return fail(QStringLiteral("--command is required"), 2);
    const ExecApprovalsResolved resolved = ExecApprovalsStore::resolve();
    ExecApprovalSocketRequest request;
    request.type = QStringLiteral("request");
    request.token = resolved.token;
    request.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.request.command = command;
    if (const QString cwd = option(args, QStringLiteral("--cwd")); !cwd.isEmpty())
        request.request.cwd = cwd;
    if (const QString agent = option(args, QStringLiteral("--agent")); !agent.isEmpty())
        request.request.agentId = agent;
    request.request.host = QStringLiteral("node");
    request.request.env = envOptions(args);
    QString error;
    const std::optional<QByteArray> reply
        = exchange(resolved.socketPath, ExecJsonLine::encode(request.toJson()), &error);
    if (!reply)
        return fail(error);
    if (reply->isEmpty())
        return fail(QStringLiteral("no reply"));
    return print(AnyCodable(AnyCodable::Object {
                     { QStringLiteral("ok"), AnyCodable(true) }, { QStringLiteral("reply"), replyObject(*reply) } }),
        0);
}

int socketExec(const QStringList &args)
{
    const qsizetype dashes = args.indexOf(QStringLiteral("--"));
    if (dashes < 0 || dashes + 1 >= args.size())
        return fail(
            QStringLiteral("usage: vantrel approvals exec [--agent A] [--cwd D] [--timeout-ms N] -- argv..."), 2);
    const ExecApprovalsResolved resolved = ExecApprovalsStore::resolve();
    ExecHostRequest request;
    request.command = args.mid(dashes + 1);
    const QStringList head = args.mid(0, dashes);
    if (const QString agent = option(head, QStringLiteral("--agent")); !agent.isEmpty())
        request.agentId = agent;
    if (const QString cwd = option(head, QStringLiteral("--cwd")); !cwd.isEmpty())
        request.cwd = cwd;
    if (const QString timeout = option(head, QStringLiteral("--timeout-ms")); !timeout.isEmpty())
        request.timeoutMs = timeout.toLongLong();
    request.env = envOptions(head);
    ExecHostSocketRequest message;
    message.type = QStringLiteral("exec");
    message.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message.nonce = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message.ts = QDateTime::currentMSecsSinceEpoch();
    message.requestJson = QString::fromUtf8(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact));
    message.hmac = ExecApprovalsSocketServer::hmacHex(resolved.token, message.nonce, message.ts, message.requestJson);
    QString error;
    const std::optional<QByteArray> reply
        = exchange(resolved.socketPath, ExecJsonLine::encode(message.toJson()), &error);
    if (!reply)
        return fail(error);
    if (reply->isEmpty())
        return fail(QStringLiteral("no reply"));
    const AnyCodable response = replyObject(*reply);
    const AnyCodable *okValue = response.find(QLatin1StringView("ok"));
    const bool ok = okValue && okValue->boolValue().value_or(false);
    return print(AnyCodable(AnyCodable::Object {
                     { QStringLiteral("ok"), AnyCodable(ok) }, { QStringLiteral("reply"), response } }),
        ok ? 0 : 1);
}

QCoro::Task<int> gatewayRequest(QStringList args)
{
    const QString command = option(args, QStringLiteral("--command"));
    if (command.trimmed().isEmpty())
        co_return fail(QStringLiteral("--command is required"), 2);
    const QString port = option(args, QStringLiteral("--port"), QStringLiteral("18789"));
    const QString token = option(args, QStringLiteral("--token"), qEnvironmentVariable("VANTREL_GATEWAY_TOKEN"));
    QWebSocket socket;
    const std::optional<QString> refused = co_await GatewayClient::connectOperator(socket, port, token);
    if (refused)
        co_return fail(*refused);
    QJsonObject params { { QStringLiteral("command"), command },
        { QStringLiteral("host"), QStringLiteral("gateway") } };
    for (const auto &[flag, key] : { std::pair { "--cwd", "cwd" }, std::pair { "--agent", "agentId" },
             std::pair { "--session", "sessionKey" }, std::pair { "--resolved-path", "resolvedPath" } }) {
        const QString value = option(args, QLatin1String(flag));
        if (!value.isEmpty())
            params.insert(QLatin1String(key), value);
    }
    if (const std::optional<ExecEnvironment> env = envOptions(args)) {
        QJsonObject map;
        for (auto it = env->cbegin(); it != env->cend(); ++it)
            map.insert(it.key(), it.value());
        params.insert(QStringLiteral("env"), map);
    }
    const QJsonObject push { { QStringLiteral("type"), QStringLiteral("req") },
        { QStringLiteral("id"), QStringLiteral("p1") },
        { QStringLiteral("method"), QStringLiteral("dev.exec.approval.push") }, { QStringLiteral("params"), params } };
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(push).toJson(QJsonDocument::Compact)));
    const std::optional<AnyCodable> pushed = co_await GatewayClient::awaitResponse(socket, QStringLiteral("p1"));
    socket.close();
    if (!pushed || GatewayClient::member(*pushed, "ok").boolValue() != true)
        co_return fail(QStringLiteral("the development gateway did not push the request"));
    co_return print(AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), AnyCodable(true) },
                        { QStringLiteral("payload"), GatewayClient::member(*pushed, "payload") } }),
        0);
}

} // namespace

QCoro::Task<int> approvalsCommand(QStringList args, bool)
{
    const QString verb = args.value(1);
    if (verb == QLatin1String("request"))
        co_return socketRequest(args);
    if (verb == QLatin1String("exec"))
        co_return socketExec(args);
    if (verb == QLatin1String("gateway-request"))
        co_return co_await gatewayRequest(args);
    co_return fail(
        QStringLiteral("usage: vantrel approvals request --command TEXT [--cwd D] [--agent A] [--env N=V]...\n"
                       "       vantrel approvals exec [--agent A] [--cwd D] [--timeout-ms N] [--env N=V]... -- "
                       "argv...\n"
                       "       vantrel approvals gateway-request --command TEXT [--session S] [--port P] "
                       "[--env N=V]..."),
        2);
}

} // namespace vantrel::devtool
