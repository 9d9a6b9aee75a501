#include "NodesCommands.h"

#include "GatewayClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QWebSocket>

namespace vantrel::devtool {

namespace {

int print(const QJsonObject &object, int status)
{
    QTextStream(stdout) << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
    return status;
}

int fail(const QString &message, int status = 1)
{
    return print(QJsonObject { { QStringLiteral("ok"), false }, { QStringLiteral("error"), message } }, status);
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
    QJsonObject request { { QStringLiteral("command"), command } };
    if (words.size() > 1) {
        QJsonParseError error;
        const QJsonDocument params = QJsonDocument::fromJson(words.at(1).toUtf8(), &error);
        if (!params.isObject())
            co_return fail(QStringLiteral("the parameters must be one JSON object"), 2);
        request.insert(QStringLiteral("params"), params.object());
    }
    const QString timeout = option(args, QStringLiteral("--timeout-ms"));
    if (!timeout.isEmpty()) {
        bool ok = false;
        const qint64 ms = timeout.toLongLong(&ok);
        if (!ok)
            co_return fail(QStringLiteral("--timeout-ms takes a whole number"), 2);
        request.insert(QStringLiteral("timeoutMs"), ms);
    }

    const QString port = option(args, QStringLiteral("--port"), QStringLiteral("18789"));
    const QString token = option(args, QStringLiteral("--token"), qEnvironmentVariable("VANTREL_GATEWAY_TOKEN"));
    QWebSocket socket;
    const std::optional<QString> refused = co_await GatewayClient::connectOperator(socket, port, token);
    if (refused)
        co_return fail(*refused);
    const QJsonObject frame { { QStringLiteral("type"), QStringLiteral("req") },
        { QStringLiteral("id"), QStringLiteral("n1") }, { QStringLiteral("method"), QStringLiteral("node.invoke") },
        { QStringLiteral("params"), request } };
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    const std::optional<QJsonObject> answer = co_await GatewayClient::awaitResponse(socket, QStringLiteral("n1"));
    socket.close();
    if (!answer)
        co_return fail(QStringLiteral("no answer from the node"));
    if (!answer->value(QStringLiteral("ok")).toBool())
        co_return fail(answer->value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString());
    const QJsonObject result = answer->value(QStringLiteral("payload")).toObject();
    co_return print(result, result.value(QStringLiteral("ok")).toBool() ? 0 : 1);
}

} // namespace vantrel::devtool
