#include "CliCommands.h"

#include "ExecApprovalsCommands.h"
#include "NodesCommands.h"

#include "GatewayUnit.h"
#include "ServiceManager.h"

#include "Vantrel/Platform/ProcessRunner.h"
#include "VantrelKit/Logging/LogFolder.h"
#include "VantrelKit/Platform/XdgFolders.h"
#include "VantrelKit/Text/DecimalInteger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTextStream>

#include <QCoro/QCoroAbstractSocket>

namespace vantrel::devtool {

namespace {

const QStringList bindModes { QStringLiteral("loopback"), QStringLiteral("tailnet"), QStringLiteral("lan"),
    QStringLiteral("auto") };

struct Output
{
    bool json = false;

    int answer(QJsonObject object, int status = 0) const
    {
        QTextStream out(stdout);
        if (json) {
            out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
        } else if (!object.value(QStringLiteral("ok")).toBool()) {
            QTextStream(stderr) << "vantrel: " << object.value(QStringLiteral("error")).toString() << '\n';
        } else {
            out << QJsonDocument(object).toJson(QJsonDocument::Indented);
        }
        return status;
    }
    int fail(const QString &error, int status = 1) const
    {
        return answer(QJsonObject { { QStringLiteral("ok"), false }, { QStringLiteral("error"), error } }, status);
    }
};

QString unitPath(const QString &label)
{
    return QDir(XdgFolders::configHome())
        .filePath(QStringLiteral("systemd/user/") + label + QStringLiteral(".service"));
}

std::optional<int> parsePort(const QString &text)
{
    const auto port = parseDecimalInteger(text.trimmed());
    return port && *port >= 1 && *port <= 65535 ? std::optional<int>(int(*port)) : std::nullopt;
}

// The value after `flag`, absent when the flag is missing or last.
std::optional<QString> flagValue(const QStringList &args, const QString &flag)
{
    const qsizetype at = args.indexOf(flag);
    if (at < 0 || at + 1 >= args.size())
        return std::nullopt;
    return args.at(at + 1);
}

QJsonObject describe(const QString &label, const ServiceManager &manager, const ServiceState &state)
{
    QJsonObject service { { QStringLiteral("label"), label }, { QStringLiteral("manager"), manager.name() },
        { QStringLiteral("unitPath"), unitPath(label) }, { QStringLiteral("loaded"), state.loaded },
        { QStringLiteral("running"), state.active } };
    if (state.pid)
        service.insert(QStringLiteral("pid"), double(*state.pid));
    QFile file(unitPath(label));
    if (file.open(QIODevice::ReadOnly)) {
        if (const auto unit = GatewayUnit::parse(file.read(1024 * 1024))) {
            service.insert(QStringLiteral("programArguments"), QJsonArray::fromStringList(unit->execStart));
            if (!unit->standardOutput.isEmpty())
                service.insert(QStringLiteral("logPath"), unit->standardOutput);
        }
    }
    return service;
}

QCoro::Task<bool> answersOnLoopback(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    co_return co_await qCoro(socket).waitForConnected(std::chrono::milliseconds(1000));
}

bool writeUnit(const QString &path, const GatewayUnit &unit, QString *error)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // The unit can carry the gateway's token: owner-only before it is moved into place.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(unit.render());
    if (!file.commit()) {
        *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

QCoro::Task<int> gatewayInstall(const QStringList &args, const Output &out)
{
    const auto portText = flagValue(args, QStringLiteral("--port"));
    const auto port
        = parsePort(portText.value_or(qEnvironmentVariable("VANTREL_GATEWAY_PORT", QStringLiteral("18789"))));
    if (!port)
        co_return out.fail(QStringLiteral("invalid --port: ") + portText.value_or(QString()), 2);
    const QString runtime = flagValue(args, QStringLiteral("--runtime")).value_or(QStringLiteral("node"));
    if (runtime != QLatin1String("node"))
        co_return out.fail(QStringLiteral("unsupported --runtime: ") + runtime, 2);
    const QString path = unitPath(QString::fromUtf8(gatewayLabel));
    if (QFileInfo::exists(path) && !args.contains(QStringLiteral("--force")))
        co_return out.fail(
            QStringLiteral("gateway service already installed at ") + path + QStringLiteral(" (use --force)"));

    QString bind = qEnvironmentVariable("VANTREL_GATEWAY_BIND").trimmed().toLower();
    if (!bindModes.contains(bind))
        bind = QStringLiteral("loopback");
    GatewayUnit unit;
    unit.description = QStringLiteral("Vantrel gateway (development)");
    unit.execStart = { QCoreApplication::applicationFilePath(), QStringLiteral("gateway-daemon"),
        QStringLiteral("--port"), QString::number(*port), QStringLiteral("--bind"), bind };
    unit.environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QString::number(*port));
    for (const char *name :
        { "VANTREL_GATEWAY_TOKEN", "VANTREL_GATEWAY_PASSWORD", "VANTREL_STATE_DIR", "VANTREL_CONFIG_PATH" }) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            unit.environment.insert(QString::fromUtf8(name), value);
    }
    const QString log = QDir(LogFolder::path()).filePath(QStringLiteral("vantrel-gateway.log"));
    unit.standardOutput = log;
    unit.standardError = log;
    QString error;
    if (!writeUnit(path, unit, &error))
        co_return out.fail(error);
    LogFolder::ensure();

    const auto manager = co_await ServiceManager::make(ProcessRunner::system());
    if (const auto failure = co_await manager->enableAndStart(QString::fromUtf8(gatewayLabel), path))
        co_return out.fail(*failure);
    const ServiceState state = co_await manager->state(QString::fromUtf8(gatewayLabel), path);
    co_return out.answer(QJsonObject { { QStringLiteral("ok"), true },
        { QStringLiteral("action"), QStringLiteral("install") }, { QStringLiteral("port"), *port },
        { QStringLiteral("service"), describe(QString::fromUtf8(gatewayLabel), *manager, state) } });
}

QCoro::Task<int> gatewayUninstall(const Output &out)
{
    const QString label = QString::fromUtf8(gatewayLabel);
    const QString path = unitPath(label);
    const bool existed = QFileInfo::exists(path);
    const auto manager = co_await ServiceManager::make(ProcessRunner::system());
    std::optional<QString> failure;
    if (existed)
        failure = co_await manager->disableAndStop(label, path);
    if (existed && !QFile::remove(path))
        co_return out.fail(QStringLiteral("cannot remove ") + path);
    if (failure)
        co_return out.fail(*failure);
    co_return out.answer(QJsonObject { { QStringLiteral("ok"), true },
        { QStringLiteral("action"), QStringLiteral("uninstall") }, { QStringLiteral("removed"), existed } });
}

QCoro::Task<int> gatewayStatus(const QStringList &args, const Output &out)
{
    const QString label = QString::fromUtf8(gatewayLabel);
    const auto manager = co_await ServiceManager::make(ProcessRunner::system());
    const ServiceState state = co_await manager->state(label, unitPath(label));
    QJsonObject answer { { QStringLiteral("ok"), true },
        { QStringLiteral("service"), describe(label, *manager, state) } };
    if (!args.contains(QStringLiteral("--no-probe"))) {
        QFile file(unitPath(label));
        std::optional<int> port;
        if (file.open(QIODevice::ReadOnly)) {
            if (const auto unit = GatewayUnit::parse(file.read(1024 * 1024)))
                port = parsePort(flagValue(unit->execStart, QStringLiteral("--port")).value_or(QString()));
        }
        if (port) {
            answer.insert(QStringLiteral("port"), *port);
            const bool reachable = co_await answersOnLoopback(*port);
            QJsonObject probe;
            probe.insert(QStringLiteral("reachable"), reachable);
            answer.insert(QStringLiteral("probe"), probe);
        }
    }
    co_return out.answer(answer);
}

QCoro::Task<int> gatewayRestart(const Output &out)
{
    const QString label = QString::fromUtf8(gatewayLabel);
    const QString path = unitPath(label);
    if (!QFileInfo::exists(path))
        co_return out.fail(QStringLiteral("gateway service not installed; run: vantrel gateway install"));
    const auto manager = co_await ServiceManager::make(ProcessRunner::system());
    if (const auto failure = co_await manager->restart(label, path))
        co_return out.fail(*failure);
    const ServiceState state = co_await manager->state(label, path);
    co_return out.answer(
        QJsonObject { { QStringLiteral("ok"), true }, { QStringLiteral("action"), QStringLiteral("restart") },
            { QStringLiteral("service"), describe(label, *manager, state) } });
}

QCoro::Task<int> nodeService(const QString &verb, const Output &out)
{
    const QString label = QString::fromUtf8(nodeLabel);
    const QString path = unitPath(label);
    if (!QFileInfo::exists(path)) {
        co_return out.answer(
            QJsonObject { { QStringLiteral("ok"), true }, { QStringLiteral("result"), QStringLiteral("not-loaded") },
                { QStringLiteral("message"), QStringLiteral("Node service not installed.") },
                { QStringLiteral("hints"),
                    QJsonArray { QStringLiteral("The development tool does not install a node host."),
                        QStringLiteral("Write ") + path + QStringLiteral(" to run one.") } } });
    }
    const auto manager = co_await ServiceManager::make(ProcessRunner::system());
    // if/else, not ?: (docs/coroutines.md, rule 4).
    std::optional<QString> failure;
    if (verb == QLatin1String("start"))
        failure = co_await manager->enableAndStart(label, path);
    else
        failure = co_await manager->disableAndStop(label, path);
    if (failure)
        co_return out.fail(*failure);
    co_return out.answer(QJsonObject { { QStringLiteral("ok"), true },
        { QStringLiteral("result"),
            verb == QLatin1String("start") ? QStringLiteral("started") : QStringLiteral("stopped") } });
}

int usage()
{
    QTextStream(stderr) << "usage: vantrel --version\n"
                           "       vantrel gateway install [--force] [--port P] [--runtime node] [--json]\n"
                           "       vantrel gateway uninstall|restart [--json]\n"
                           "       vantrel gateway status [--json] [--no-probe]\n"
                           "       vantrel service node start|stop [--json]\n"
                           "       vantrel gateway-daemon --port P --bind loopback\n"
                           "       vantrel approvals request|exec|gateway-request ...\n"
                           "       vantrel nodes invoke <command> [params-json] [--port P]\n";
    return 2;
}

} // namespace

QCoro::Task<int> runCommandLine(QStringList args)
{
    Output out;
    out.json = args.contains(QStringLiteral("--json"));
    if (args == QStringList { QStringLiteral("--version") } || args == QStringList { QStringLiteral("version") }) {
        QTextStream(stdout) << QCoreApplication::applicationVersion() << '\n';
        co_return 0;
    }
    const QString first = args.value(0);
    const QString second = args.value(1);
    if (first == QLatin1String("gateway")) {
        if (second == QLatin1String("install"))
            co_return co_await gatewayInstall(args, out);
        if (second == QLatin1String("uninstall"))
            co_return co_await gatewayUninstall(out);
        if (second == QLatin1String("status"))
            co_return co_await gatewayStatus(args, out);
        if (second == QLatin1String("restart"))
            co_return co_await gatewayRestart(out);
    } else if (first == QLatin1String("approvals")) {
        co_return co_await approvalsCommand(args, out.json);
    } else if (first == QLatin1String("nodes")) {
        co_return co_await nodesCommand(args);
    } else if (first == QLatin1String("service") && second == QLatin1String("node")
        && (args.value(2) == QLatin1String("start") || args.value(2) == QLatin1String("stop"))) {
        co_return co_await nodeService(args.value(2), out);
    }
    if (out.json)
        co_return out.fail(QStringLiteral("unknown command: ") + args.join(QLatin1Char(' ')), 2);
    co_return usage();
}

} // namespace vantrel::devtool
