#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"

#include "Vantrel/Config/VantrelRuntimeState.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/GatewayToolRunner.h"
#include "Vantrel/Platform/LaunchAgentPlist.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Logging/LogFolder.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Platform/XdgFolders.h"
#include "VantrelProtocol/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::GatewayLaunchAgentManager {

namespace {

const QString category = QStringLiteral("gateway.launchd");

Logger launchAgentLogger()
{
    return Logger::make(category);
}

QCoro::Task<GatewayToolRunner::CommandResult> runDaemonCommand(
    ToolContext context, QStringList args, double timeout, bool quiet)
{
    co_return co_await GatewayToolRunner::run(std::move(context), QStringLiteral("gateway"), std::move(args), timeout,
        quiet, QString::fromUtf8(defaultFailureText), category);
}

} // namespace

QString unitPath(const ToolContext &context)
{
    const QString config = XdgFolders::configHome(context.environment, context.home);
    return QDir(config).filePath(
        QStringLiteral("systemd/user/") + QString::fromUtf8(gatewayLaunchdLabel) + QStringLiteral(".service"));
}

QString disableLaunchAgentMarkerURL(const ToolContext &context)
{
    EnvironmentMap environment;
    for (const QString &key : context.environment.keys())
        environment.insert(key, context.environment.value(key));
    return VantrelRuntimeState::paths(environment, context.home).disableLaunchAgentMarkerURL;
}

QCoro::Task<std::optional<QString>> set(ToolContext context, bool enabled, QString bundlePath, int port)
{
    Q_UNUSED(bundlePath); // the tool finds its own program; the app's path never enters the command
    if (CommandResolver::connectionSettings(context).mode == ConnectionMode::remote) {
        launchAgentLogger().info(QStringLiteral("systemd change skipped (remote mode)"));
        co_return std::nullopt;
    }
    GatewayToolRunner::CommandResult result;
    if (enabled) {
        if (QFileInfo::exists(disableLaunchAgentMarkerURL(context))) {
            launchAgentLogger().info(QStringLiteral("systemd enable skipped (disable marker set)"));
            co_return std::nullopt;
        }
        launchAgentLogger().info(QStringLiteral("systemd enable requested via CLI port=") + QString::number(port));
        const QStringList args { QStringLiteral("install"), QStringLiteral("--force"), QStringLiteral("--port"),
            QString::number(port), QStringLiteral("--runtime"), QStringLiteral("node") };
        result = co_await runDaemonCommand(context, args, 15, false);
    } else {
        launchAgentLogger().info(QStringLiteral("systemd disable requested via CLI"));
        const QStringList args { QStringLiteral("uninstall") };
        result = co_await runDaemonCommand(context, args, 15, false);
    }
    if (result.success)
        co_return std::nullopt;
    co_return result.message.value_or(QString::fromUtf8(defaultFailureText));
}

QCoro::Task<std::optional<bool>> readDaemonLoaded(ToolContext context)
{
    const QStringList args { QStringLiteral("status"), QStringLiteral("--json"), QStringLiteral("--no-probe") };
    const auto result = co_await runDaemonCommand(context, args, 15, true);
    if (!result.success || result.payload.isEmpty())
        co_return std::nullopt;
    const std::optional<protocol::AnyCodable> document = protocol::Json::parse(result.payload);
    const protocol::AnyCodable *service = document ? document->find(QLatin1StringView("service")) : nullptr;
    const protocol::AnyCodable *loaded = service ? service->find(QLatin1StringView("loaded")) : nullptr;
    const std::optional<bool> value = loaded ? loaded->boolValue() : std::nullopt;
    co_return value;
}

QCoro::Task<void> kickstart(ToolContext context)
{
    const QStringList args { QStringLiteral("restart") };
    co_await runDaemonCommand(std::move(context), args, 20, false);
}

std::optional<QString> setLaunchAgentWriteDisabled(const ToolContext &context, bool disabled)
{
    const QString marker = disableLaunchAgentMarkerURL(context);
    if (disabled) {
        if (PrivateFolder::ensure(QFileInfo(marker).path(), {}))
            return QStringLiteral("Could not create the folder ") + QFileInfo(marker).path();
        // An empty file: what counts is that it is there, so a marker not made is an error.
        if (!QFileInfo::exists(marker))
            return PrivateFiles::replaceFile(marker, {}, 0600, PrivateFiles::Links::replace);
        return std::nullopt;
    }
    QFile file(marker);
    if (file.exists() && !file.remove())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> repairDisableMarkerIfNeeded(const ToolContext &context, const QStringList &commandLineArguments)
{
    const QString marker = disableLaunchAgentMarkerURL(context);
    if (!QFileInfo::exists(marker) || commandLineArguments.contains(QStringLiteral("--attach-only"))
        || commandLineArguments.contains(QStringLiteral("--no-launchd")))
        return std::nullopt;
    QFile file(marker);
    if (!file.remove())
        return file.errorString();
    launchAgentLogger().notice(QStringLiteral("removed stale disable-launchagent marker at ") + marker);
    return std::nullopt;
}

QString launchdGatewayLogPath(const ToolContext &context)
{
    if (const auto snapshot = LaunchAgentPlist::snapshot(unitPath(context))) {
        if (snapshot->stdoutPath && !snapshot->stdoutPath->trimmed().isEmpty())
            return snapshot->stdoutPath->trimmed();
        if (snapshot->stderrPath && !snapshot->stderrPath->trimmed().isEmpty())
            return snapshot->stderrPath->trimmed();
    }
    const QString folder = LogFolder::path(context.environment, context.home);
    LogFolder::ensure(context.environment, context.home);
    return QDir(folder).filePath(QStringLiteral("vantrel-gateway.log"));
}

} // namespace vantrel::GatewayLaunchAgentManager
