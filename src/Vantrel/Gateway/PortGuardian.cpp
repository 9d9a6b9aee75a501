#include "Vantrel/Gateway/PortGuardian.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/Platform/ProcessRunner.h"
#include "Vantrel/Platform/SystemPrograms.h"
#include "VantrelKit/Async/NextSignal.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Platform/XdgFolders.h"
#include "VantrelProtocol/Json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <unistd.h>

namespace vantrel {

namespace {

QString defaultRecordsPath()
{
    return QDir(XdgFolders::dataHome()).filePath(QStringLiteral("Vantrel/port-guard.json"));
}

QString decodeOrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

QString label(const PortGuardian::ReportListener &listener)
{
    return listener.command + QStringLiteral(" (") + QString::number(listener.pid) + QLatin1Char(')');
}

QString joinLabels(const QList<PortGuardian::ReportListener> &listeners)
{
    QStringList labels;
    for (const auto &listener : listeners)
        labels << label(listener);
    return labels.join(QStringLiteral(", "));
}

} // namespace

PortGuardian::PortGuardian(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_logger(Logger::make(QStringLiteral("portguard")))
{
    if (m_options.recordsPath.isEmpty())
        m_options.recordsPath = defaultRecordsPath();
    if (!m_options.currentUser)
        m_options.currentUser = uint(::getuid());
    if (!m_options.processOwner)
        m_options.processOwner = &PortGuardian::readProcessOwner;
    if (!m_options.answersAsGateway) {
        const auto timeout = double(m_options.probeTimeout.count()) / 1000.0;
        m_options.answersAsGateway = [this, timeout](int port) -> QCoro::Task<std::optional<bool>> {
            QPointer<PortGuardian> self(this);
            // Awaited before the test (docs/coroutines.md, rule 5).
            const std::optional<bool> http = co_await httpAnswer(port, timeout);
            // A listener that did not answer in time is not asked again: it would only cost
            // another limit, and its answer would be as unknown.
            if (!self || !http || *http)
                co_return http;
            const std::optional<bool> challenge = co_await self->challengeAnswer(port, timeout);
            co_return challenge;
        };
    }
    if (!m_options.attachOnly) {
        m_options.attachOnly = [] {
            return QFileInfo::exists(GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(ToolContext::current()));
        };
    }

    QFile file(m_options.recordsPath);
    if (file.open(QIODevice::ReadOnly)) {
        if (auto decoded = protocol::decodeJson<QList<Record>>(file.read(4 * 1024 * 1024)))
            m_records = std::move(*decoded);
    }
}

PortGuardian &PortGuardian::shared()
{
    return SharedInstance<PortGuardian>::get();
}

void PortGuardian::log(LogLevel level, const QString &message) const
{
    m_logger.log(level, message);
    if (m_options.logTap)
        m_options.logTap(level, message);
}

int PortGuardian::currentGatewayPort() const
{
    return m_options.gatewayPort ? m_options.gatewayPort() : GatewayEnvironment::gatewayPort();
}

QList<PortGuardian::Listener> PortGuardian::parseListeners(const QString &text)
{
    QList<Listener> result;
    std::optional<qint32> pid;
    std::optional<QString> command;
    std::optional<QString> user;
    const auto finish = [&] {
        if (pid && command)
            result.append(Listener { *pid, *command, QString(), user });
    };
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QChar tag = line.at(0);
        const QString value = line.mid(1);
        if (tag == QLatin1Char('p')) {
            finish();
            command.reset();
            user.reset();
            bool ok = false;
            const int parsed = value.toInt(&ok);
            pid = ok && parsed > 0 ? std::optional<qint32>(parsed) : std::nullopt;
        } else if (tag == QLatin1Char('c')) {
            command = value;
        } else if (tag == QLatin1Char('u')) {
            user = value;
        }
    }
    finish();
    return result;
}

QCoro::Task<QList<PortGuardian::Listener>> PortGuardian::listeners(int port)
{
    // At launch the attach check, the sweep and the connection's diagnostics all ask about the
    // gateway port at once: they share one lsof (and one ps per listener) instead of one each.
    if (const auto pending = m_pendingListeners.value(port)) {
        QList<Listener> shared = co_await pending->wait();
        co_return shared;
    }
    const auto pending = AsyncPromise<QList<Listener>>::create();
    m_pendingListeners.insert(port, pending);
    QPointer<PortGuardian> self(this);
    std::exception_ptr failed;
    QList<Listener> found;
    try {
        found = co_await readListeners(port);
    } catch (...) {
        failed = std::current_exception();
    }
    if (self)
        m_pendingListeners.remove(port);
    if (failed) {
        pending->reject(failed);
        std::rethrow_exception(failed);
    }
    pending->resolve(found);
    co_return found;
}

QCoro::Task<QList<PortGuardian::Listener>> PortGuardian::readListeners(int port)
{
    const auto lsof = SystemPrograms::find(QStringLiteral("lsof"));
    if (!lsof)
        co_return QList<Listener> {};
    ShellExecutor::Options options;
    options.runner = m_options.runner;
    const ipc::Response response = co_await ShellExecutor::run(
        lsofCommand(*lsof, port), std::nullopt, std::nullopt, double(m_options.lsofTimeout.count()) / 1000.0, options);
    if (!response.ok || !response.payload)
        co_return QList<Listener> {};
    QList<Listener> found = parseListeners(decodeOrEmpty(*response.payload));
    for (Listener &listener : found) {
        const std::optional<QString> full = co_await readFullCommand(listener.pid);
        listener.fullCommandTimedOut = !full;
        listener.fullCommand = full && !full->isEmpty() ? *full : listener.command;
    }
    co_return found;
}

QStringList PortGuardian::lsofCommand(const QString &lsof, int port)
{
    return { lsof, QStringLiteral("-nP"), QStringLiteral("-iTCP:") + QString::number(port),
        QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-Fpcn") };
}

// Empty when ps cannot tell; absent when it did not answer in time.
QCoro::Task<std::optional<QString>> PortGuardian::readFullCommand(qint32 pid)
{
    const auto ps = SystemPrograms::find(QStringLiteral("ps"));
    if (!ps)
        co_return QString();
    ProcessSpec spec;
    spec.program = *ps;
    spec.arguments = { QStringLiteral("-p"), QString::number(pid), QStringLiteral("-o"), QStringLiteral("command=") };
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    spec.environment = environment;
    spec.timeout = m_options.psTimeout;
    spec.outputCap = 256 * 1024;
    ProcessRunner &runner = m_options.runner ? *m_options.runner : ProcessRunner::system();
    const ProcessOutcome outcome = co_await runner.run(spec);
    if (outcome.status == ProcessOutcome::Status::timedOut)
        co_return std::nullopt;
    if (outcome.status != ProcessOutcome::Status::exited)
        co_return QString();
    const QString text = decodeOrEmpty(outcome.standardOutput).trimmed();
    co_return text;
}

std::optional<uint> PortGuardian::readProcessOwner(qint32 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.read(64 * 1024).split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint uid = fields.value(0).toUInt(&ok);
        return ok ? std::optional<uint>(uid) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> PortGuardian::executablePath(qint32 pid)
{
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return target.isEmpty() ? std::nullopt : std::optional<QString>(target);
}

QCoro::Task<bool> PortGuardian::terminate(qint32 pid)
{
    if (pid <= 0)
        co_return false;
    const auto kill = SystemPrograms::find(QStringLiteral("kill"));
    if (!kill)
        co_return false;
    ShellExecutor::Options options;
    options.runner = m_options.runner;
    const double limit = double(m_options.killTimeout.count()) / 1000.0;
    QStringList termCommand { *kill };
    termCommand << QStringLiteral("-TERM") << QString::number(pid);
    const ShellExecutor::ShellResult term
        = co_await ShellExecutor::runDetailed(termCommand, std::nullopt, std::nullopt, limit, options);
    if (term.success)
        co_return true;
    // A kill that did not end in time may still have delivered the signal: that is no
    // refusal, and no reason to escalate.
    if (term.timedOut)
        co_return false;
    QStringList killCommand { *kill };
    killCommand << QStringLiteral("-KILL") << QString::number(pid);
    const ShellExecutor::ShellResult killed
        = co_await ShellExecutor::runDetailed(killCommand, std::nullopt, std::nullopt, limit, options);
    co_return killed.success;
}

QCoro::Task<void> PortGuardian::sweep(ConnectionMode mode)
{
    QPointer<PortGuardian> self(this);
    // One sweep at a time: two would judge the same listeners on answers that may come late,
    // and could signal what the other has just kept.
    while (m_sweepEnd) {
        const std::shared_ptr<AsyncPromise<bool>> end = m_sweepEnd;
        co_await end->wait();
        if (!self)
            co_return;
        // The sweep that ended last ran while this one was asked for or after it: when it asked
        // the same, it is the answer. A port changed meanwhile (a new configuration) is a new
        // question.
        if (m_lastSweep && m_lastSweep->mode == mode && m_lastSweep->port == currentGatewayPort())
            co_return;
    }
    const int port = currentGatewayPort();
    const auto done = AsyncPromise<bool>::create();
    m_sweepEnd = done;
    try {
        co_await sweepOnce(mode, port);
    } catch (...) {
        // Nothing in a sweep throws on purpose; whatever did must not keep the next one waiting.
    }
    if (self) {
        m_sweepEnd.reset();
        m_lastSweep = SweptPort { mode, port };
    }
    done->resolve(true);
}

QCoro::Task<void> PortGuardian::sweepOnce(ConnectionMode mode, int gatewayPort)
{
    QPointer<PortGuardian> self(this);
    log(LogLevel::info, QStringLiteral("port sweep starting (mode=") + rawValue(mode) + QLatin1Char(')'));
    if (mode == ConnectionMode::unconfigured) {
        log(LogLevel::info, QStringLiteral("port sweep skipped (mode=unconfigured)"));
        co_return;
    }
    const QList<int> ports { gatewayPort };
    const bool attachOnly = m_options.attachOnly();
    for (const int port : ports) {
        const QList<Listener> found = co_await listeners(port);
        if (!self)
            co_return;
        bool asked = false; // asked once per port, only when needed
        std::optional<bool> answers; // absent: no answer in time
        for (const Listener &listener : found) {
            const QString p = QString::number(port);
            const QString n = QString::number(listener.pid);
            const QString cmd = listener.command.toLower();
            const QString full = listener.fullCommand.toLower();
            bool keep = false;
            switch (mode) {
            case ConnectionMode::local:
                keep = full.contains(QLatin1String("gateway-daemon"))
                    || (cmd.contains(QLatin1String("vantrel")) && full == cmd);
                break;
            case ConnectionMode::cloud:
            case ConnectionMode::remote:
                keep = port == currentGatewayPort();
                break;
            case ConnectionMode::unconfigured:
                keep = true;
                break;
            }
            if (keep) {
                log(LogLevel::info,
                    QStringLiteral("port ") + p + QStringLiteral(" already served by expected ") + listener.command
                        + QStringLiteral("\n(pid ") + n + QStringLiteral(") — keeping"));
                continue;
            }
            if (mode == ConnectionMode::remote) {
                log(LogLevel::warning,
                    QStringLiteral("port ") + p + QStringLiteral(" held by ") + listener.command
                        + QStringLiteral("\n(pid ") + n + QStringLiteral(") in remote mode — not killing"));
                continue;
            }
            if (attachOnly) {
                log(LogLevel::warning,
                    QStringLiteral("port ") + p + QStringLiteral(" held by ") + listener.command
                        + QStringLiteral("\n(pid ") + n + QStringLiteral(") while attach-only — not killing"));
                continue;
            }
            if (listener.fullCommandTimedOut) {
                log(LogLevel::warning,
                    QStringLiteral("port ") + p + QStringLiteral(" held by ") + listener.command
                        + QStringLiteral("\n(pid ") + n
                        + QStringLiteral("), its command line unread in time — not killing"));
                continue;
            }
            // A gateway that does not look like ours by name is still a gateway: killing it
            // would take down what the app is about to attach to.
            if (!asked) {
                auto ask = m_options.answersAsGateway;
                const std::optional<bool> answer = co_await ask(port);
                if (!self)
                    co_return;
                asked = true;
                answers = answer;
            }
            if (answers == true) {
                log(LogLevel::info,
                    QStringLiteral("port ") + p + QStringLiteral(" answers as a gateway: ") + listener.command
                        + QStringLiteral("\n(pid ") + n + QStringLiteral(") — keeping"));
                continue;
            }
            if (!answers) {
                log(LogLevel::warning,
                    QStringLiteral("port ") + p + QStringLiteral(" held by ") + listener.command
                        + QStringLiteral("\n(pid ") + n
                        + QStringLiteral(") that did not answer in time — not killing"));
                continue;
            }
            const auto owner = m_options.processOwner(listener.pid);
            if (!owner || *owner != *m_options.currentUser) {
                log(LogLevel::warning,
                    QStringLiteral("port ") + p + QStringLiteral(" held by ") + listener.command
                        + QStringLiteral("\n(pid ") + n + QStringLiteral(") of another user — not killing"));
                continue;
            }
            const bool terminated = co_await terminate(listener.pid);
            if (!self)
                co_return;
            if (terminated)
                log(LogLevel::error,
                    QStringLiteral("port ") + p + QStringLiteral(" was held by ") + listener.command
                        + QStringLiteral("\n(pid ") + n + QStringLiteral("); terminated"));
            else
                log(LogLevel::error, QStringLiteral("failed to terminate pid ") + n + QStringLiteral(" on port ") + p);
        }
    }
    log(LogLevel::info, QStringLiteral("port sweep done"));
}

void PortGuardian::writeRecords() const
{
    const QByteArray bytes = protocol::encodeJson(m_records);
    // The records stay in memory either way; the file keeps the last list written whole.
    if (const auto error = PrivateFiles::replaceFile(m_options.recordsPath, bytes, 0600, PrivateFiles::Links::replace))
        log(LogLevel::error, QStringLiteral("port records save failed: ") + *error);
}

void PortGuardian::record(int port, qint32 pid, const QString &command, ConnectionMode mode)
{
    const QString folder = QFileInfo(m_options.recordsPath).absolutePath();
    PrivateFolder::ensure(
        folder, PrivateFolder::ownRootWithin(folder, XdgFolders::dataHome() + QStringLiteral("/Vantrel")));
    m_records.removeIf([pid](const Record &r) { return r.pid == pid; });
    m_records.append(
        Record { port, pid, command, rawValue(mode), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 });
    writeRecords();
}

void PortGuardian::removeRecord(qint32 pid)
{
    if (m_records.removeIf([pid](const Record &r) { return r.pid == pid; }) > 0)
        writeRecords();
}

QCoro::Task<std::optional<PortGuardian::Descriptor>> PortGuardian::describe(int port)
{
    const QList<Listener> found = co_await listeners(port);
    if (found.isEmpty())
        co_return std::nullopt;
    const Listener &first = found.first();
    co_return Descriptor { first.pid, first.command, executablePath(first.pid) };
}

PortGuardian::PortReport PortGuardian::buildReport(
    int port, const QList<Listener> &listeners, ConnectionMode mode, std::optional<bool> tunnelHealthy, int gatewayPort)
{
    PortReport report;
    report.port = port;
    std::function<bool(const Listener &)> isExpected;
    switch (mode) {
    case ConnectionMode::local:
        report.expected = QStringLiteral("Gateway websocket (node/tsx)");
        isExpected = [](const Listener &l) {
            const QString cmd = l.command.toLower();
            for (const char *name : { "node", "vantrel", "tsx", "pnpm", "bun" }) {
                if (cmd.contains(QLatin1String(name)))
                    return true;
            }
            return false;
        };
        break;
    case ConnectionMode::cloud:
    case ConnectionMode::remote:
        report.expected = QStringLiteral("Remote gateway (SSH tunnel, Docker, or direct)");
        isExpected = [](const Listener &) { return true; };
        break;
    case ConnectionMode::unconfigured:
        report.expected = QStringLiteral("Gateway not configured");
        isExpected = [](const Listener &) { return false; };
        break;
    }
    const QString p = QString::number(port);
    if (listeners.isEmpty()) {
        report.status = PortReport::Status::missing;
        report.text = QStringLiteral("Nothing is listening on ") + p + QStringLiteral(" (") + report.expected
            + QStringLiteral(").");
        return report;
    }
    const bool unhealthy = mode == ConnectionMode::remote && port == gatewayPort && tunnelHealthy == false;
    for (const Listener &l : listeners) {
        ReportListener r { l.pid, l.command, l.fullCommand, l.user, isExpected(l) && !unhealthy };
        report.listeners.append(r);
        if (!r.expected)
            report.offenders.append(r);
    }
    if (unhealthy) {
        report.status = PortReport::Status::interference;
        report.text = QStringLiteral("Port ") + p + QStringLiteral(" is served by ") + joinLabels(report.listeners)
            + QStringLiteral(", but the SSH tunnel is unhealthy.");
    } else if (report.offenders.isEmpty()) {
        report.status = PortReport::Status::ok;
        report.text = QStringLiteral("Port ") + p + QStringLiteral(" is served by ") + joinLabels(report.listeners)
            + QLatin1Char('.');
    } else {
        report.status = PortReport::Status::interference;
        report.text = QStringLiteral("Port ") + p + QStringLiteral(" is held by ") + joinLabels(report.offenders)
            + QStringLiteral(", expected ") + report.expected + QLatin1Char('.');
    }
    return report;
}

QCoro::Task<QList<PortGuardian::PortReport>> PortGuardian::diagnose(ConnectionMode mode)
{
    if (mode == ConnectionMode::unconfigured)
        co_return QList<PortReport> {};
    const int port = currentGatewayPort();
    const QList<Listener> found = co_await listeners(port);
    std::optional<bool> tunnelHealthy;
    if (mode == ConnectionMode::remote && port == currentGatewayPort()) {
        const bool hasSsh = std::any_of(found.cbegin(), found.cend(),
            [](const Listener &l) { return l.command.toLower().contains(QLatin1String("ssh")); });
        if (hasSsh)
            tunnelHealthy = co_await probeGatewayHealth(port, double(m_options.probeTimeout.count()) / 1000.0);
    }
    co_return QList<PortReport> { buildReport(port, found, mode, tunnelHealthy, currentGatewayPort()) };
}

QNetworkAccessManager &PortGuardian::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setProxy(QNetworkProxy::NoProxy);
    }
    return *m_network;
}

QCoro::Task<bool> PortGuardian::probeGatewayHealth(int port, double timeoutSeconds)
{
    const std::optional<bool> answer = co_await httpAnswer(port, timeoutSeconds);
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<bool>> PortGuardian::httpAnswer(int port, double timeoutSeconds)
{
    if (port < 1 || port > 65535)
        co_return false;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(std::max(1.0, timeoutSeconds * 1000.0)));
    // The reply belongs to the guardian's manager and is freed from the event loop: a reply
    // that times out emits finished from inside its own abort, and freeing it there would
    // leave Qt writing into freed memory.
    QNetworkReply *raw = network().get(request);
    QPointer<QNetworkReply> reply(raw);
    if (!raw->isFinished())
        co_await QueuedSignal(raw, &QNetworkReply::finished);
    if (!reply)
        co_return std::nullopt; // the guardian went away first
    reply->deleteLater();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_return true;
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError: // the transfer limit passed
    case QNetworkReply::TimeoutError:
        co_return std::nullopt;
    default:
        co_return false; // refused, closed, or not HTTP
    }
}

QCoro::Task<bool> PortGuardian::probeGatewayChallenge(int port, double timeoutSeconds)
{
    const std::optional<bool> answer = co_await challengeAnswer(port, timeoutSeconds);
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<bool>> PortGuardian::challengeAnswer(int port, double timeoutSeconds)
{
    if (port < 1 || port > 65535)
        co_return false;
    const auto limit = std::chrono::milliseconds(qint64(std::max(1.0, timeoutSeconds * 1000.0)));
    // Owned by the guardian and freed from the event loop, like the HTTP probe's reply.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setProxy(QNetworkProxy::NoProxy);
    QPointer<QWebSocket> guard(socket);
    // Settled once: by the first message, a refusal or close, or the limit (unknown). Waiters
    // resume from the event loop, never from inside the socket's signals.
    const auto outcome = AsyncPromise<std::optional<bool>>::create();
    const auto onMessage = [outcome](const QByteArray &message) {
        const auto frame = protocol::Json::parse(message);
        bool challenge = false;
        if (frame && frame->isObject()) {
            const auto *type = frame->find(QStringLiteral("type"));
            const auto *event = frame->find(QStringLiteral("event"));
            challenge = type && event && type->stringValue() == QStringLiteral("event")
                && event->stringValue() == QStringLiteral("connect.challenge");
        }
        outcome->resolve(challenge);
    };
    // Gateways may send frames as text or as binary messages.
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
        [onMessage](const QString &message) { onMessage(message.toUtf8()); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, onMessage);
    QObject::connect(socket, &QWebSocket::disconnected, socket, [outcome] { outcome->resolve(false); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
        [outcome](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::SocketTimeoutError)
                outcome->resolve(std::nullopt);
            else
                outcome->resolve(false);
        });
    QObject::connect(socket, &QObject::destroyed, socket, [outcome] { outcome->resolve(std::nullopt); });
    QTimer::singleShot(limit, socket, [outcome] { outcome->resolve(std::nullopt); });
    socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    const std::optional<bool> answer = co_await outcome->wait();
    if (guard) {
        guard->disconnect();
        guard->abort();
        guard->deleteLater();
    }
    co_return answer;
}

QCoro::Task<bool> PortGuardian::isListening(int port, std::optional<qint32> pid)
{
    const QList<Listener> found = co_await listeners(port);
    if (!pid)
        co_return !found.isEmpty();
    co_return std::any_of(found.cbegin(), found.cend(), [&](const Listener &l) { return l.pid == *pid; });
}

QCoro::Task<std::optional<bool>> PortGuardian::listeningState(int port, qint32 pid)
{
    const auto lsof = SystemPrograms::find(QStringLiteral("lsof"));
    if (!lsof)
        co_return std::nullopt;
    ShellExecutor::Options options;
    options.runner = m_options.runner;
    const ShellExecutor::ShellResult result = co_await ShellExecutor::runDetailed(
        lsofCommand(*lsof, port), std::nullopt, std::nullopt, double(m_options.lsofTimeout.count()) / 1000.0, options);
    if (result.success) {
        const QList<Listener> found = parseListeners(result.stdoutText);
        co_return std::any_of(found.cbegin(), found.cend(), [pid](const Listener &l) { return l.pid == pid; });
    }
    // lsof reports "no listener" as status 1 without a word; any other failure is no answer.
    if (result.exitCode == 1 && result.stdoutText.trimmed().isEmpty() && result.stderrText.trimmed().isEmpty())
        co_return false;
    co_return std::nullopt;
}

} // namespace vantrel
