#pragma once
// The Tailscale command-line tool's "tailscale status --json": finding the tool, running it
// (time limit, TERM=dumb when unset, standard error dropped, output capped) and reading the
// part of its answer about this device. Shared by the Tailscale status and gateway
// discovery. Nothing throws: a tool that is missing, fails, hangs or prints something that
// is not a status gives none.

#include "Vantrel/Platform/ProcessRunner.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace vantrel {

// This device as the status names it.
struct TailscaleSelfStatus
{
    QString backendState; // "Running", "Stopped", "NeedsLogin", ...
    std::optional<QString> dnsName; // MagicDNS name without its final dot
    std::optional<QString> ipv4; // first tailnet IPv4 address

    bool isRunning() const { return backendState.compare(QLatin1String("running"), Qt::CaseInsensitive) == 0; }
};

namespace TailscaleStatusCommand {

struct Options
{
    ProcessRunner *runner = nullptr; // nullptr: the system runner
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Tried in order; a bare name is looked up on the environment's PATH.
    QStringList candidates { QStringLiteral("/usr/local/bin/tailscale"), QStringLiteral("/opt/homebrew/bin/tailscale"),
        QStringLiteral("tailscale") };
    std::chrono::milliseconds timeout { 1000 };
    qint64 outputCap = 4 * 1024 * 1024;
};

// A path when it names an executable file; a bare name through PATH.
std::optional<QString> resolveExecutablePath(const QString &candidate, const QProcessEnvironment &environment);
// The first candidate that resolves: whether Tailscale is installed, and where.
std::optional<QString> findTool(const Options &options);
QProcessEnvironment commandEnvironment(QProcessEnvironment base);
// The status JSON text of the first tool that answers with anything.
QCoro::Task<std::optional<QString>> readStatus(Options options = {});
// This device's part of a status JSON text; none when it is not a status object.
std::optional<TailscaleSelfStatus> parseSelfStatus(const QString &json);

} // namespace TailscaleStatusCommand
} // namespace vantrel
