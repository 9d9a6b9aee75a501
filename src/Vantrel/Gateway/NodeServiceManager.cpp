#include "Vantrel/Gateway/NodeServiceManager.h"

#include "Vantrel/Gateway/GatewayToolRunner.h"
#include "VantrelKit/Logging/Logger.h"

namespace vantrel::NodeServiceManager {

namespace {

const QString category = QStringLiteral("node.service");
const QString fallbackFailure = QStringLiteral("Node service command failed");

QStringList hintsOf(const protocol::AnyCodable::Object &answer)
{
    const auto value = answer.find(QStringLiteral("hints"));
    if (value == answer.end() || !value->second.isArray())
        return {};
    QStringList hints;
    for (const protocol::AnyCodable &hint : value->second.asArray()) {
        if (!hint.isString())
            return {}; // not a list of texts: no hints at all
        hints << hint.asString();
    }
    return hints;
}

std::optional<QString> textMember(const protocol::AnyCodable::Object &answer, const char *key)
{
    const auto value = answer.find(QString::fromLatin1(key));
    return value != answer.end() && value->second.isString() ? std::optional<QString>(value->second.asString())
                                                             : std::nullopt;
}

std::optional<QString> errorMessage(const GatewayToolRunner::CommandResult &result, bool treatNotLoadedAsError)
{
    if (!result.success)
        return result.message.value_or(fallbackFailure);
    if (treatNotLoadedAsError && result.answer
        && textMember(*result.answer, "result") == QStringLiteral("not-loaded")) {
        const auto message = textMember(*result.answer, "message");
        return mergeHints(message.value_or(QStringLiteral("Node service not loaded.")), hintsOf(*result.answer));
    }
    return std::nullopt;
}

QCoro::Task<GatewayToolRunner::CommandResult> runService(ToolContext context, QString verb, double timeout)
{
    const QStringList args { QStringLiteral("node"), verb };
    co_return co_await GatewayToolRunner::run(
        std::move(context), QStringLiteral("service"), args, timeout, false, fallbackFailure, category);
}

} // namespace

std::optional<QString> mergeHints(const std::optional<QString> &message, const QStringList &hints)
{
    std::optional<QString> trimmed;
    if (message && !message->trimmed().isEmpty())
        trimmed = message->trimmed();
    if (hints.isEmpty())
        return trimmed;
    const QString joined = hints.mid(0, 2).join(QStringLiteral(" \u00B7 "));
    if (!trimmed)
        return joined;
    return *trimmed + QStringLiteral(" (") + joined + QLatin1Char(')');
}

QCoro::Task<std::optional<QString>> start(ToolContext context)
{
    const auto result = co_await runService(std::move(context), QStringLiteral("start"), 20);
    const auto error = errorMessage(result, true);
    if (error)
        Logger::make(category).error(QStringLiteral("node service start failed: ") + *error);
    co_return error;
}

QCoro::Task<std::optional<QString>> stop(ToolContext context)
{
    const auto result = co_await runService(std::move(context), QStringLiteral("stop"), 15);
    const auto error = errorMessage(result, false);
    if (error)
        Logger::make(category).error(QStringLiteral("node service stop failed: ") + *error);
    co_return error;
}

} // namespace vantrel::NodeServiceManager
