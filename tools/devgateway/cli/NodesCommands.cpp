#include "NodesCommands.h"

#include "GatewayClient.h"

#include "VantrelProtocol/Json.h"

#include <QTextStream>
#include <QWebSocket>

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

const QStringList valueFlags { QStringLiteral("--port"), QStringLiteral("--token"), QStringLiteral("--timeout-ms") };

QString option(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// The words that are not flags or flag values, after "nodes invoke".
QStringList positional(const QStringList &args)
{
    QStringList words;
    for (qsizetype i = 2; i < args.size(); ++i) {
        if (valueFlags.contains(args.at(i))) {
            ++i;
            continue;
        }
        if (args.at(i) == QLatin1String("--json"))
            continue;
        words.append(args.at(i));
    }
    return words;
}

} // namespace

QCoro::Task<int> nodesCommand(QStringList args)
{
    const QString usage
        = QStringLiteral("usage: vantrel nodes invoke <command> [params-json] [--port P] [--token T] [--timeout-ms N]");
    if (args.value(1) != QLatin1String("invoke"))
        co_return fail(usage, 2);
    const QStringList words = positional(args);
    const QString command = words.value(0).trimmed();
    if (command.isEmpty())
        co_return fail(usage, 2);
    AnyCodable::Object request { { QStringLiteral("command"), AnyCodable(command) } };
    if (words.size() > 1) {
        // Read as the gateway reads it: whole numbers keep every digit.
        const std::optional<AnyCodable> params = protocol::Json::parse(words.at(1).toUtf8());
        if (!params || !params->isObject())
            co_return fail(QStringLiteral("the parameters must be one JSON object"), 2);
        request.emplace(QStringLiteral("params"), *params);
    }
    const QString timeout = option(args, QStringLiteral("--timeout-ms"));
    if (!timeout.isEmpty()) {
        bool ok = false;
        const qint64 ms = timeout.toLongLong(&ok);
        if (!ok)
            co_return fail(QStringLiteral("--timeout-ms takes a whole number"), 2);
        request.emplace(QStringLiteral("timeoutMs"), AnyCodable(ms));
    }

    const QString port = option(args, QStringLiteral("--port"), QStringLiteral("18789"));
    const QString token = option(args, QStringLiteral("--token"), qEnvironmentVariable("VANTREL_GATEWAY_TOKEN"));
    QWebSocket socket;
    const std::optional<QString> refused = co_await GatewayClient::connectOperator(socket, port, token);
    if (refused)
        co_return fail(*refused);
    const AnyCodable frame(AnyCodable::Object { { QStringLiteral("type"), AnyCodable("req") },
        { QStringLiteral("id"), AnyCodable("n1") }, { QStringLiteral("method"), AnyCodable("node.invoke") },
        { QStringLiteral("params"), AnyCodable(std::move(request)) } });
    socket.sendTextMessage(QString::fromUtf8(protocol::Json::serialize(frame).value_or(QByteArray())));
    const std::optional<AnyCodable> answer = co_await GatewayClient::awaitResponse(socket, QStringLiteral("n1"));
    socket.close();
    if (!answer)
        co_return fail(QStringLiteral("no answer from the node"));
    if (GatewayClient::member(*answer, "ok").boolValue() != true)
        co_return fail(GatewayClient::member(GatewayClient::member(*answer, "error"), "message")
                           .stringValue()
                           .value_or(QString()));
    const AnyCodable result = GatewayClient::member(*answer, "payload");
    co_return print(result.isObject() ? result : AnyCodable(AnyCodable::Object {}),
        GatewayClient::member(result, "ok").boolValue() == true ? 0 : 1);
}

} // namespace vantrel::devtool
