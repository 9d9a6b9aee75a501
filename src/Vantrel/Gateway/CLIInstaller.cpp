#include "Vantrel/Gateway/CLIInstaller.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/Platform/SystemPrograms.h"
#include "Vantrel/Support/TextSupport.h"
#include "VantrelKit/Logging/Logger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace vantrel::CLIInstaller {

namespace {

Logger logger()
{
    return Logger::make(QStringLiteral("cli.install"));
}

// The address without user info or query, for logs.
QString loggableURL(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QMap<QString, QString> childEnvironment(const ToolContext &context)
{
    QMap<QString, QString> env;
    for (const QString &key : context.environment.keys())
        env.insert(key, context.environment.value(key));
    env.insert(QStringLiteral("PATH"), CommandResolver::preferredPaths(context).join(QLatin1Char(':')));
    return env;
}

QString failureDetail(const ShellExecutor::ShellResult &result)
{
    if (const auto line = TextSummarySupport::summarizeLastLine(result.stderrText, 200))
        return *line;
    if (result.exitCode)
        return QStringLiteral("exit ") + QString::number(*result.exitCode);
    return result.errorMessage.value_or(QStringLiteral("failed"));
}

struct Download
{
    std::optional<QString> path;
    QString error;
};

QCoro::Task<Download> downloadScript(ToolContext context, QUrl url, QString folder, Options options)
{
    const auto curl = SystemPrograms::find(QStringLiteral("curl"));
    if (!curl)
        co_return Download { std::nullopt, QStringLiteral("curl is not installed") };
    const QString target = QDir(folder).filePath(QStringLiteral("install.sh"));
    // --proto pins the scheme also across redirects.
    const QString proto = url.isLocalFile() ? QStringLiteral("=file") : QStringLiteral("=https");
    const QStringList command { *curl, QStringLiteral("--fail"), QStringLiteral("--silent"),
        QStringLiteral("--show-error"), QStringLiteral("--location"), QStringLiteral("--proto"), proto,
        QStringLiteral("--proto-redir"), proto, QStringLiteral("--output"), target, QStringLiteral("--"),
        url.toString(QUrl::FullyEncoded) };
    ShellExecutor::Options shell;
    shell.runner = context.runner;
    const QMap<QString, QString> environment = childEnvironment(context);
    const auto result = co_await ShellExecutor::runDetailed(
        command, std::nullopt, environment, double(options.downloadLimit.count()) / 1000.0, shell);
    if (!result.success)
        co_return Download { std::nullopt, QStringLiteral("download failed: ") + failureDetail(result) };
    if (!QFileInfo(target).isFile() || QFileInfo(target).size() == 0)
        co_return Download { std::nullopt, QStringLiteral("download failed: empty installer") };
    co_return Download { target, {} };
}

std::optional<QString> verifyChecksum(const QString &path, const QString &expected)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!hex.match(expected).hasMatch())
        return QStringLiteral("the installer checksum setting is not a SHA-256");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the downloaded installer");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QStringLiteral("cannot read the downloaded installer");
    if (QString::fromLatin1(hash.result().toHex()) != expected.toLower())
        return QStringLiteral("installer checksum mismatch");
    return std::nullopt;
}

} // namespace

std::optional<QString> installedLocation(const QStringList &searchPaths)
{
    for (const QString &folder : searchPaths) {
        const QFileInfo candidate(QDir(folder).filePath(QStringLiteral("vantrel")));
        if (candidate.exists() && !candidate.isDir() && candidate.isExecutable())
            return candidate.filePath();
    }
    return std::nullopt;
}

QString installPrefix(const ToolContext &context)
{
    return QDir(context.home).filePath(QStringLiteral(".vantrel"));
}

QList<InstallEvent> parseInstallEvents(const QString &output)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\r\\v\\f\\x{85}\\x{2028}\\x{2029}]"));
    QList<InstallEvent> events;
    for (const QString &line : output.split(lineBreaks, Qt::SkipEmptyParts)) {
        // A line that is not such an object (progress text, another shape) is passed over.
        if (std::optional<InstallEvent> event = protocol::decodeJson<InstallEvent>(line.toUtf8()))
            events << std::move(*event);
    }
    return events;
}

QStringList installScriptArguments(const QString &version, const QString &prefix)
{
    return { QStringLiteral("--json"), QStringLiteral("--no-onboard"), QStringLiteral("--prefix"), prefix,
        QStringLiteral("--version"), version };
}

QCoro::Task<void> install(ToolContext context, std::function<void(QString)> statusHandler, Options options)
{
    const QString version
        = GatewayEnvironment::expectedGatewayVersionString(context).value_or(QStringLiteral("latest"));
    const QString prefix = installPrefix(context);
    statusHandler(QStringLiteral("Installing vantrel CLI") + QChar(0x2026));

    const auto fail = [&](const QString &detail) {
        logger().warning(QStringLiteral("cli install failed: ") + detail);
        statusHandler(QStringLiteral("Install failed: ") + detail);
    };

    const QString address
        = context.userDefaults().string(QString::fromUtf8(installerURLKey)).value_or(QString()).trimmed();
    const QUrl url(address.isEmpty() ? QString::fromUtf8(defaultInstallerURL) : address, QUrl::StrictMode);
    const bool https = url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    const bool file = options.allowFileURLs && url.isLocalFile();
    if (!url.isValid() || !(https || file)) {
        fail(QStringLiteral("the installer address must be an https URL"));
        co_return;
    }

    QTemporaryDir folder; // created 0700: nobody else can swap the script before it runs
    if (!folder.isValid()) {
        fail(QStringLiteral("cannot create a temporary folder"));
        co_return;
    }
    LogMetadata where;
    where.emplace(QStringLiteral("url"), loggableURL(url));
    logger().info(QStringLiteral("cli installer download"), where);
    const Download download = co_await downloadScript(context, url, folder.path(), options);
    if (!download.path) {
        fail(download.error);
        co_return;
    }
    const QString checksum
        = context.userDefaults().string(QString::fromUtf8(installerSHA256Key)).value_or(QString()).trimmed();
    if (!checksum.isEmpty()) {
        if (const auto mismatch = verifyChecksum(*download.path, checksum)) {
            fail(*mismatch);
            co_return;
        }
    }

    const auto bash = SystemPrograms::find(QStringLiteral("bash"));
    if (!bash) {
        fail(QStringLiteral("bash is not installed"));
        co_return;
    }
    ShellExecutor::Options shell;
    shell.runner = context.runner;
    QStringList command { *bash, *download.path };
    command += installScriptArguments(version, prefix);
    const QMap<QString, QString> environment = childEnvironment(context);
    const auto result = co_await ShellExecutor::runDetailed(
        command, std::nullopt, environment, double(options.installLimit.count()) / 1000.0, shell);
    const QList<InstallEvent> events = parseInstallEvents(result.stdoutText);

    if (result.success) {
        std::optional<QString> installed;
        for (const auto &event : events) {
            if (event.event == QLatin1String("done"))
                installed = event.version;
        }
        statusHandler(installed ? QStringLiteral("Installed vantrel ") + *installed + QLatin1Char('.')
                                : QStringLiteral("Installed vantrel."));
        co_return;
    }
    std::optional<InstallEvent> lastError;
    for (const auto &event : events) {
        if (event.event == QLatin1String("error"))
            lastError = event;
    }
    QString detail;
    if (lastError && lastError->message)
        detail = *lastError->message;
    else if (!result.stderrText.trimmed().isEmpty())
        detail = result.stderrText.trimmed();
    else if (result.errorMessage)
        detail = *result.errorMessage;
    else
        detail = QStringLiteral("install failed");
    fail(detail);
}

} // namespace vantrel::CLIInstaller
