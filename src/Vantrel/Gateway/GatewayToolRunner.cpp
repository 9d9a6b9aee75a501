#include "Vantrel/Gateway/GatewayToolRunner.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Support/JSONObjectExtractionSupport.h"
#include "Vantrel/Support/TextSupport.h"
#include "VantrelKit/Logging/Logger.h"

namespace vantrel::GatewayToolRunner {

using protocol::AnyCodable;

QCoro::Task<CommandResult> run(ToolContext context, QString subcommand, QStringList args, double timeoutSeconds,
    bool quiet, QString failureLabel, QString loggerCategory)
{
    if (!args.contains(QStringLiteral("--json")))
        args << QStringLiteral("--json");
    // Always this machine's tool, whatever the app's connection mode.
    const AnyCodable::Object localRoot { { QStringLiteral("gateway"),
        AnyCodable(AnyCodable::Object { { QStringLiteral("mode"), AnyCodable("local") } }) } };
    const QStringList command = co_await CommandResolver::vantrelCommand(context, subcommand, args, localRoot);

    QMap<QString, QString> env;
    for (const QString &key : context.environment.keys())
        env.insert(key, context.environment.value(key));
    env.insert(QStringLiteral("PATH"), CommandResolver::preferredPaths(context).join(QLatin1Char(':')));

    ShellExecutor::Options options;
    options.runner = context.runner;
    const ShellExecutor::ShellResult result
        = co_await ShellExecutor::runDetailed(command, std::nullopt, env, timeoutSeconds, options);

    auto found = JSONObjectExtractionSupport::extract(result.stdoutText);
    if (!found)
        found = JSONObjectExtractionSupport::extract(result.stderrText);

    CommandResult out;
    std::optional<bool> ok;
    if (found) {
        const AnyCodable::Object &answer = found->object;
        const auto member = [&answer](const QString &key) {
            const auto it = answer.find(key);
            return it == answer.end() ? AnyCodable() : it->second;
        };
        if (const AnyCodable okValue = member(QStringLiteral("ok")); okValue.isBool())
            ok = okValue.asBool();
        const AnyCodable error = member(QStringLiteral("error"));
        const AnyCodable message = member(QStringLiteral("message"));
        if (error.isString())
            out.message = error.asString();
        else if (message.isString())
            out.message = message.asString();
        out.answer = answer;
        out.payload = found->text.toUtf8();
    } else {
        out.payload = (result.stdoutText.isEmpty() ? result.stderrText : result.stdoutText).toUtf8();
    }
    out.success = ok.value_or(result.success);
    if (out.success) {
        out.message.reset();
        co_return out;
    }
    if (quiet)
        co_return out;
    if (!out.message) {
        out.message = TextSummarySupport::summarizeLastLine(result.stderrText, 200);
        if (!out.message)
            out.message = TextSummarySupport::summarizeLastLine(result.stdoutText, 200);
    }
    const QString detail = result.exitCode ? QStringLiteral("exit ") + QString::number(*result.exitCode)
                                           : result.errorMessage.value_or(QStringLiteral("failed"));
    const Logger logger = Logger::make(loggerCategory);
    logger.error(failureLabel + QStringLiteral(" (") + detail
        + (out.message ? QStringLiteral("): ") + *out.message : QStringLiteral(")")));
    co_return out;
}

} // namespace vantrel::GatewayToolRunner
