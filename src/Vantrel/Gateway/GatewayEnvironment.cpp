#include "Vantrel/Gateway/GatewayEnvironment.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Gateway/RuntimeLocator.h"
#include "Vantrel/Gateway/VersionQuery.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Text/DecimalInteger.h"
#include "VantrelProtocol/Json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

namespace vantrel {

QString Semver::text() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

std::optional<Semver> Semver::parse(const std::optional<QString> &input)
{
    if (!input || input->isEmpty())
        return std::nullopt;
    QString text = input->trimmed();
    if (text.startsWith(QLatin1Char('v')))
        text.remove(0, 1);
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return std::nullopt;
    static const QRegularExpression suffix(QStringLiteral("[-+]"));
    const QStringList patchParts = pieces[2].split(suffix, Qt::SkipEmptyParts);
    if (patchParts.isEmpty())
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int major = pieces[0].toInt(&ok1);
    const int minor = pieces[1].toInt(&ok2);
    const int patch = patchParts[0].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return std::nullopt;
    return Semver { major, minor, patch };
}

namespace GatewayEnvironment {

namespace {

const Logger &gatewayEnvironmentLogger()
{
    static const Logger instance = Logger::make(QStringLiteral("gateway.env"));
    return instance;
}

// Logs how long a step took when it goes out of scope.
class StepTimer
{
public:
    explicit StepTimer(QString name)
        : m_name(std::move(name))
    {
        m_clock.start();
    }
    ~StepTimer()
    {
        const qint64 ms = m_clock.elapsed();
        if (ms <= 500)
            gatewayEnvironmentLogger().debug(
                m_name + QStringLiteral(" ok (") + QString::number(ms) + QStringLiteral("ms)"));
        else
            gatewayEnvironmentLogger().warning(
                m_name + QStringLiteral(" slow (") + QString::number(ms) + QStringLiteral("ms)"));
    }

private:
    QString m_name;
    QElapsedTimer m_clock;
};

std::optional<QString> resolveTool(const ToolContext &context)
{
    if (auto bundled = CommandResolver::bundledVantrelExecutable(context))
        return bundled;
    return CommandResolver::findExecutable(context, QString::fromUtf8(CommandResolver::toolName));
}

// A program the system runs itself (an ELF executable) rather than a script: the gateway's own
// native build needs no JavaScript runtime. A script may run one (an installed package's tool
// starts with "#!/usr/bin/env node"; a wrapper may start it), so only a native program is
// spared the runtime check.
bool isNativeProgram(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
        && file.read(4)
        == QByteArrayLiteral("\x7f"
                             "ELF");
}

} // namespace

int gatewayPort(const ToolContext &context)
{
    const QString portFromEnv = context.environment.value(QStringLiteral("VANTREL_GATEWAY_PORT")).trimmed();
    if (const auto fromEnv = parseDecimalInteger(portFromEnv);
        fromEnv && *fromEnv > 0 && *fromEnv <= std::numeric_limits<int>::max())
        return int(*fromEnv);
    if (const auto configured = configuredGatewayPort(context.configRoot());
        configured && *configured > 0 && *configured <= std::numeric_limits<int>::max())
        return int(*configured);
    if (const auto stored = context.userDefaults().integer(QStringLiteral("gatewayPort"));
        stored && *stored > 0 && *stored <= std::numeric_limits<int>::max())
        return int(*stored);
    return defaultPort;
}

std::optional<QString> expectedGatewayVersionString(const ToolContext &context)
{
    if (!context.appVersion)
        return std::nullopt;
    const QString text = context.appVersion->trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> preferredGatewayBind(const ToolContext &context)
{
    if (CommandResolver::connectionSettings(context).mode == ConnectionMode::remote)
        return std::nullopt;
    const QString fromEnv = context.environment.value(QStringLiteral("VANTREL_GATEWAY_BIND")).trimmed().toLower();
    if (supportedBindModes.contains(fromEnv))
        return fromEnv;
    if (const auto root = context.configRoot()) {
        if (const auto gateway = root->find(QStringLiteral("gateway")); gateway != root->end()) {
            if (const auto *bind = gateway->second.find(QStringLiteral("bind")); bind && bind->isString()) {
                const QString value = bind->asString().trimmed().toLower();
                if (supportedBindModes.contains(value))
                    return value;
            }
        }
    }
    return std::nullopt;
}

std::optional<Semver> readLocalGatewayVersion(const QString &projectRoot)
{
    QFile file(QDir(projectRoot).filePath(QStringLiteral("package.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto parsed = protocol::Json::parse(file.read(4 * 1024 * 1024));
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    const auto *version = parsed->find(QStringLiteral("version"));
    if (!version || !version->isString())
        return std::nullopt;
    return Semver::parse(version->asString());
}

QCoro::Task<GatewayEnvironmentStatus> check(ToolContext context)
{
    const StepTimer timer(QStringLiteral("gateway env check"));
    const auto requiredText = expectedGatewayVersionString(context);
    const auto expected = Semver::parse(requiredText);
    const QString root = CommandResolver::projectRoot(context);
    const auto projectEntry = CommandResolver::gatewayEntrypoint(root);

    // The runtime matters only where the gateway runs under it: a project or CLI entry point, or
    // a tool that is a script.
    const std::optional<QString> tool = resolveTool(context);
    std::optional<QString> node;
    if (!tool || !isNativeProgram(*tool)) {
        const RuntimeLookup runtime
            = co_await RuntimeLocator::resolve(context, CommandResolver::preferredPaths(context));
        if (const auto *failure = std::get_if<RuntimeResolutionError>(&runtime)) {
            co_return GatewayEnvironmentStatus { GatewayEnvironmentKind::of(GatewayEnvironmentKind::Case::missingNode),
                std::nullopt, std::nullopt, requiredText, RuntimeLocator::describeFailure(*failure) };
        }
        node = std::get<RuntimeResolution>(runtime).version.text();
    }

    std::optional<Semver> found;
    QString label;
    if (tool) {
        const QString pathEnv = CommandResolver::preferredPaths(context).join(QLatin1Char(':'));
        const QString logName = QStringLiteral("gateway");
        const VersionQueryAnswer answer
            = co_await VersionQuery::run(context, *tool, pathEnv, gatewayEnvironmentLogger(), logName);
        if (answer.timedOut) {
            // A tool that does not answer cannot be trusted to install or run the gateway.
            co_return GatewayEnvironmentStatus { GatewayEnvironmentKind::error(
                                                     QStringLiteral("vantrel --version did not answer")),
                node, std::nullopt, requiredText,
                QStringLiteral("The vantrel CLI at ") + *tool + QStringLiteral(" did not answer --version within ")
                    + QString::number(double(context.versionQueryTimeout.count()) / 1000.0)
                    + QStringLiteral(" s; reinstall the CLI.") };
        }
        found = Semver::parse(answer.text);
        if (!found)
            found = readLocalGatewayVersion(root);
        label = QStringLiteral("(global)");
    } else if (projectEntry || CommandResolver::bundledCLIEntrypoint(context)) {
        found = readLocalGatewayVersion(root);
        label
            = projectEntry ? QStringLiteral("(local: ") + *projectEntry + QLatin1Char(')') : QStringLiteral("(local)");
    } else {
        co_return GatewayEnvironmentStatus { GatewayEnvironmentKind::of(GatewayEnvironmentKind::Case::missingGateway),
            node, std::nullopt, requiredText, QStringLiteral("vantrel CLI not found in PATH; install the CLI.") };
    }

    const bool compatible = !expected || !found
        || (found->major == expected->major
            && std::pair(found->minor, found->patch) >= std::pair(expected->minor, expected->patch));
    if (compatible) {
        const QString gatewayVersion = found ? found->text() : QStringLiteral("unknown");
        const QString message = node
            ? QStringLiteral("Node ") + *node + QStringLiteral("; gateway ") + gatewayVersion + QLatin1Char(' ') + label
            : QStringLiteral("Gateway ") + gatewayVersion + QLatin1Char(' ') + label;
        co_return GatewayEnvironmentStatus { GatewayEnvironmentKind::of(GatewayEnvironmentKind::Case::ok), node,
            gatewayVersion, requiredText, message };
    }
    const QString required = requiredText ? *requiredText : expected->text();
    co_return GatewayEnvironmentStatus { GatewayEnvironmentKind::incompatible(found->text(), required), node,
        found->text(), required,
        QStringLiteral("Gateway version ") + found->text() + QStringLiteral(" is incompatible with app ") + required
            + QStringLiteral(";\ninstall or update the global package.") };
}

QCoro::Task<GatewayCommandResolution> resolveGatewayCommand(ToolContext context)
{
    const StepTimer timer(QStringLiteral("gateway command resolve"));
    const QString root = CommandResolver::projectRoot(context);
    const auto projectEntry = CommandResolver::gatewayEntrypoint(root);
    GatewayEnvironmentStatus status = co_await check(context);
    if (status.kind.kind != GatewayEnvironmentKind::Case::ok)
        co_return GatewayCommandResolution { status, std::nullopt };

    const int port = gatewayPort(context);
    if (port > 65535) {
        // The port reaches the gateway's command line: refuse a value no socket can use.
        const QString text = QStringLiteral("Gateway port ") + QString::number(port)
            + QStringLiteral(" is outside 1-65535; fix gateway.port or VANTREL_GATEWAY_PORT.");
        status.kind = GatewayEnvironmentKind::error(text);
        status.message = text;
        co_return GatewayCommandResolution { status, std::nullopt };
    }
    const QStringList tail { QStringLiteral("gateway-daemon"), QStringLiteral("--port"), QString::number(port),
        QStringLiteral("--bind"), preferredGatewayBind(context).value_or(QStringLiteral("loopback")) };
    if (const auto tool = resolveTool(context))
        co_return GatewayCommandResolution { status, QStringList { *tool } + tail };

    const RuntimeLookup runtime = co_await RuntimeLocator::resolve(context, CommandResolver::preferredPaths(context));
    const auto *resolution = std::get_if<RuntimeResolution>(&runtime);
    if (resolution) {
        if (const auto cli = CommandResolver::bundledCLIEntrypoint(context))
            co_return GatewayCommandResolution { status, QStringList { resolution->path, *cli } + tail };
        if (projectEntry)
            co_return GatewayCommandResolution { status, QStringList { resolution->path, *projectEntry } + tail };
    }
    co_return GatewayCommandResolution { status, std::nullopt };
}

} // namespace GatewayEnvironment
} // namespace vantrel
