#include "Vantrel/Remote/TailscaleStatusCommand.h"

#include "VantrelDiscovery/TailscaleStatus.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QStringDecoder>

namespace vantrel::TailscaleStatusCommand {

namespace {

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

std::optional<QString> resolveExecutablePath(const QString &candidate, const QProcessEnvironment &environment)
{
    const QString name = candidate.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    if (name.contains(QLatin1Char('/')))
        return isExecutableFile(name) ? std::optional<QString>(name) : std::nullopt;
    const QStringList folders = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        const QString dir = folder.trimmed();
        if (dir.isEmpty())
            continue;
        const QString path = dir + QLatin1Char('/') + name;
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> findTool(const Options &options)
{
    for (const QString &candidate : options.candidates) {
        if (auto path = resolveExecutablePath(candidate, options.environment))
            return path;
    }
    return std::nullopt;
}

QProcessEnvironment commandEnvironment(QProcessEnvironment base)
{
    if (base.value(QStringLiteral("TERM")).trimmed().isEmpty())
        base.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    return base;
}

QCoro::Task<std::optional<QString>> readStatus(Options options)
{
    ProcessRunner &runner = options.runner ? *options.runner : ProcessRunner::system();
    for (const QString &candidate : options.candidates) {
        const auto path = resolveExecutablePath(candidate, options.environment);
        if (!path)
            continue;
        ProcessSpec spec;
        spec.program = *path;
        spec.arguments = { QStringLiteral("status"), QStringLiteral("--json") };
        spec.environment = commandEnvironment(options.environment);
        spec.timeout = options.timeout;
        spec.killGrace = std::chrono::milliseconds(500);
        spec.outputCap = options.outputCap;
        const ProcessOutcome outcome = co_await runner.run(std::move(spec));
        // The exit status does not matter; a cut-off answer is no answer.
        if (outcome.status == ProcessOutcome::Status::failedToStart || outcome.outputTruncated)
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = QString(decoder.decode(outcome.standardOutput)).trimmed();
        if (decoder.hasError() || text.isEmpty())
            continue;
        co_return text;
    }
    co_return std::nullopt;
}

std::optional<TailscaleSelfStatus> parseSelfStatus(const QString &json)
{
    const std::optional<TailscaleStatus> decoded = TailscaleStatus::parse(json);
    if (!decoded || !decoded->backendState)
        return std::nullopt;
    TailscaleSelfStatus status;
    status.backendState = *decoded->backendState;
    const TailscaleStatus::Node self = decoded->selfNode.value_or(TailscaleStatus::Node {});
    QString dns = self.dnsName.value_or(QString()).trimmed();
    if (dns.endsWith(QLatin1Char('.')))
        dns.chop(1);
    if (!dns.isEmpty())
        status.dnsName = dns;
    for (const QString &text : self.tailscaleIPs.value_or(QStringList {})) {
        const QHostAddress address(text);
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            status.ipv4 = address.toString();
            break;
        }
    }
    return status;
}

} // namespace vantrel::TailscaleStatusCommand
