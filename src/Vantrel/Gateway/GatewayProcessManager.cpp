#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "VantrelKit/Async/NextSignal.h"
#include "VantrelKit/Text/GraphemeText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

#include <QCoro/QCoroTimer>

namespace vantrel {

namespace {

constexpr qint64 maxLogFileBytes = 1024 * 1024;

QString portText(int port)
{
    return QString::number(port);
}

// Each word's first letter upper case, the rest lower case.
QString capitalizedWords(const QString &text)
{
    QString out = text.toLower();
    bool atWordStart = true;
    for (QChar &c : out) {
        if (c.isLetterOrNumber()) {
            if (atWordStart)
                c = c.toUpper();
            atWordStart = false;
        } else {
            atWordStart = true;
        }
    }
    return out;
}

} // namespace

GatewayProcessManager::GatewayProcessManager(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("gateway.process")))
{
    if (!m_deps.context)
        m_deps.context = [] { return ToolContext::current(); };
    if (!m_deps.describePort)
        m_deps.describePort = [](int port) { return PortGuardian::shared().describe(port); };
    if (!m_deps.checkEnvironment)
        m_deps.checkEnvironment = [](ToolContext c) { return GatewayEnvironment::check(std::move(c)); };
    if (!m_deps.resolveGatewayCommand)
        m_deps.resolveGatewayCommand
            = [](ToolContext c) { return GatewayEnvironment::resolveGatewayCommand(std::move(c)); };
    if (!m_deps.setJobEnabled)
        m_deps.setJobEnabled = [](ToolContext c, bool enabled, QString bundle, int port) {
            return GatewayLaunchAgentManager::set(std::move(c), enabled, std::move(bundle), port);
        };
    if (!m_deps.readDaemonLoaded)
        m_deps.readDaemonLoaded
            = [](ToolContext c) { return GatewayLaunchAgentManager::readDaemonLoaded(std::move(c)); };
    if (!m_deps.controlChannelState)
        m_deps.controlChannelState = [] { return ControlChannelState::disconnected; };
    if (!m_deps.configureControlChannel)
        m_deps.configureControlChannel = [] {};
    if (m_deps.commandLineArguments.isEmpty() && QCoreApplication::instance())
        m_deps.commandLineArguments = QCoreApplication::arguments();
    if (m_deps.bundlePath.isEmpty())
        m_deps.bundlePath = QCoreApplication::applicationFilePath();
    if (!m_deps.nowMs)
        m_deps.nowMs = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    m_environmentStatus.kind = GatewayEnvironmentKind::of(GatewayEnvironmentKind::Case::checking);
    m_environmentStatus.message = QStringLiteral("Checking") + QChar(0x2026);
}

GatewayProcessManager &GatewayProcessManager::shared()
{
    return SharedInstance<GatewayProcessManager>::get();
}

ToolContext GatewayProcessManager::context() const
{
    return m_deps.context();
}

ConnectionMode GatewayProcessManager::connectionMode() const
{
    return CommandResolver::connectionSettings(context()).mode;
}

// ---- observable fields ----

void GatewayProcessManager::setStatus(Status status)
{
    const bool changed = !(status == m_status);
    m_status = std::move(status);
    if (changed)
        Q_EMIT statusChanged();
    Q_EMIT statusAssigned();
}

void GatewayProcessManager::setLog(QString log)
{
    if (log == m_log)
        return;
    m_log = std::move(log);
    Q_EMIT logChanged();
}

void GatewayProcessManager::setEnvironmentStatus(GatewayEnvironmentStatus status)
{
    if (status == m_environmentStatus)
        return;
    m_environmentStatus = std::move(status);
    Q_EMIT environmentStatusChanged();
}

void GatewayProcessManager::setExistingGatewayDetails(std::optional<QString> details)
{
    if (details == m_existingGatewayDetails)
        return;
    m_existingGatewayDetails = std::move(details);
    Q_EMIT existingGatewayDetailsChanged();
}

void GatewayProcessManager::setLastFailureReason(std::optional<QString> reason)
{
    if (reason == m_lastFailureReason)
        return;
    m_lastFailureReason = std::move(reason);
    Q_EMIT lastFailureReasonChanged();
}

QString GatewayProcessManager::lastCharacters(const QString &text, qsizetype count)
{
    return GraphemeText::suffix(text, count);
}

void GatewayProcessManager::appendLog(const QString &chunk)
{
    QString next = m_log + chunk;
    next = lastCharacters(next, logLimit);
    setLog(std::move(next));
}

void GatewayProcessManager::clearLastFailure()
{
    setLastFailureReason(std::nullopt);
}

void GatewayProcessManager::endWork()
{
    if (--m_work == 0)
        Q_EMIT workIdle();
}

QCoro::Task<void> GatewayProcessManager::settled()
{
    // Work can go idle more than once in one turn of the loop: QueuedSignal, not QCoro's
    // awaiter, which would deliver the second wake-up to a wait already over.
    QPointer<GatewayProcessManager> self(this);
    while (self && self->m_work > 0)
        co_await QueuedSignal(this, &GatewayProcessManager::workIdle);
}

// ---- wish and attempts ----

void GatewayProcessManager::setActive(bool active)
{
    if (connectionMode() == ConnectionMode::remote) {
        m_desiredActive = false;
        stop();
        setStatus(Status::stopped());
        appendLog(QStringLiteral("[gateway] remote mode active; skipping local gateway\n"));
        m_logger.info(QStringLiteral("gateway process skipped: remote mode active"));
        return;
    }
    m_logger.debug(QStringLiteral("gateway active requested active=")
        + (active ? QStringLiteral("true") : QStringLiteral("false")));
    m_desiredActive = active;
    refreshEnvironmentStatus(false);
    if (active)
        startIfNeeded();
    else
        stop();
}

void GatewayProcessManager::startIfNeeded()
{
    if (!m_desiredActive)
        return;
    if (connectionMode() == ConnectionMode::remote) {
        setStatus(Status::stopped());
        return;
    }
    if (m_status.kind != Status::Case::stopped && m_status.kind != Status::Case::failed)
        return;
    setStatus(Status::starting());
    m_logger.debug(QStringLiteral("gateway start requested"));
    runDetached(runAttempt(++m_attempt), QStringLiteral("Gateway process: start"));
}

QCoro::Task<void> GatewayProcessManager::runAttempt(quint64 attempt)
{
    beginWork();
    QPointer<GatewayProcessManager> self(this);
    const bool settledByAttach = co_await attachExistingGatewayIfAvailable(attempt);
    if (!self)
        co_return;
    if (!settledByAttach && isCurrent(attempt))
        co_await enableLaunchdGateway(attempt);
    if (self)
        endWork();
}

QCoro::Task<GatewayHealthProbeResult> GatewayProcessManager::probe(std::chrono::milliseconds timeout)
{
    if (!m_deps.probe)
        co_return GatewayHealthProbeResult::failure(QStringLiteral("gateway connection unavailable"));
    co_return co_await m_deps.probe->health(int(timeout.count()));
}

QCoro::Task<bool> GatewayProcessManager::attachExistingGatewayIfAvailable(quint64 attempt)
{
    QPointer<GatewayProcessManager> self(this);
    const int port = GatewayEnvironment::gatewayPort(context());
    const std::optional<PortGuardian::Descriptor> listener = co_await m_deps.describePort(port);
    if (!self)
        co_return true;
    const std::optional<QString> listenerText = listener ? std::optional<QString>(describe(*listener)) : std::nullopt;
    const int tries = listener ? 3 : 1;
    for (int t = 0; t < tries; ++t) {
        const GatewayHealthProbeResult result = co_await probe(m_deps.attachProbeTimeout);
        if (!self)
            co_return true;
        // A stop() meanwhile wins: the attempt ends without a final status.
        if (!isCurrent(attempt))
            co_return true;
        if (result.succeeded()) {
            const auto snapshot = decodeHealthSnapshot(*result.payload);
            const QString details = describe(listenerText, port, snapshot);
            setExistingGatewayDetails(details);
            clearLastFailure();
            setStatus(Status::attachedExisting(details));
            appendLog(QStringLiteral("[gateway] using existing instance: ") + details + QLatin1Char('\n'));
            m_logger.info(QStringLiteral("gateway using existing instance details=") + details);
            refreshControlChannelIfNeeded(QStringLiteral("attach existing"));
            refreshLog();
            co_return true;
        }
        if (!listener) {
            setExistingGatewayDetails(std::nullopt);
            co_return false;
        }
        if (t < tries - 1) {
            co_await QCoro::sleepFor(m_deps.attachRetrySpacing);
            if (!self)
                co_return true;
            continue;
        }
        const QString reason = describeAttachFailure(result, port, listener);
        setExistingGatewayDetails(listenerText);
        setStatus(Status::failed(reason));
        setLastFailureReason(reason);
        appendLog(QStringLiteral("[gateway] existing listener on port ") + portText(port)
            + QStringLiteral(" but attach failed: ") + reason + QLatin1Char('\n'));
        m_logger.warning(QStringLiteral("gateway attach failed reason=") + reason);
    }
    co_return true;
}

QCoro::Task<void> GatewayProcessManager::enableLaunchdGateway(quint64 attempt)
{
    QPointer<GatewayProcessManager> self(this);
    setExistingGatewayDetails(std::nullopt);
    const ToolContext ctx = context();
    const GatewayCommandResolution resolution = co_await m_deps.resolveGatewayCommand(ctx);
    if (!self)
        co_return;
    setEnvironmentStatus(resolution.status);
    if (!isCurrent(attempt))
        co_return;
    if (!resolution.command) {
        setStatus(Status::failed(resolution.status.message));
        m_logger.error(QStringLiteral("gateway command resolve failed: ") + resolution.status.message);
        co_return;
    }
    if (const auto error = GatewayLaunchAgentManager::repairDisableMarkerIfNeeded(ctx, m_deps.commandLineArguments))
        appendLog(
            QStringLiteral("[gateway] stale systemd disable marker repair failed: ") + *error + QLatin1Char('\n'));
    if (QFileInfo::exists(GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(ctx))) {
        setStatus(Status::failed(
            QStringLiteral("Systemd service disabled; start the Gateway manually or disable attach-only.")));
        setLastFailureReason(QStringLiteral("systemd service disabled"));
        appendLog(QStringLiteral("[gateway] systemd service disabled; skipping auto-start\n"));
        m_logger.info(QStringLiteral("gateway systemd enable skipped (disable marker set)"));
        co_return;
    }
    const int port = GatewayEnvironment::gatewayPort(ctx);
    appendLog(QStringLiteral("[gateway] enabling systemd service (ai.vantrel.gateway) on port ") + portText(port)
        + QLatin1Char('\n'));
    m_logger.info(QStringLiteral("gateway enabling systemd port=") + portText(port));
    const std::optional<QString> error = co_await changeJob(true, port);
    if (!self)
        co_return;
    if (!isCurrent(attempt))
        co_return; // stop() queued its uninstall behind this install; it runs next
    if (error) {
        setStatus(Status::failed(*error));
        setLastFailureReason(*error);
        m_logger.error(QStringLiteral("gateway systemd enable failed: ") + *error);
        co_return;
    }

    const qint64 deadline = m_deps.nowMs() + m_deps.launchDeadline.count();
    while (m_deps.nowMs() < deadline) {
        if (!isCurrent(attempt))
            co_return;
        const GatewayHealthProbeResult result = co_await probe(m_deps.launchProbeTimeout);
        if (!self || !isCurrent(attempt))
            co_return;
        if (result.succeeded()) {
            const auto listener = co_await m_deps.describePort(port);
            if (!self || !isCurrent(attempt))
                co_return;
            const std::optional<QString> details = listener
                ? std::optional<QString>(QStringLiteral("pid ") + QString::number(listener->pid))
                : std::nullopt;
            clearLastFailure();
            setStatus(Status::running(details));
            m_logger.info(QStringLiteral("gateway started details=") + details.value_or(QStringLiteral("ok")));
            refreshControlChannelIfNeeded(QStringLiteral("gateway started"));
            refreshLog();
            co_return;
        }
        co_await QCoro::sleepFor(m_deps.launchPollSpacing);
        if (!self)
            co_return;
    }
    if (!isCurrent(attempt))
        co_return;
    setStatus(Status::failed(QStringLiteral("Gateway did not start in time")));
    setLastFailureReason(QStringLiteral("systemd start timeout"));
    m_logger.warning(QStringLiteral("gateway start timed out"));
}

QCoro::Task<std::optional<QString>> GatewayProcessManager::changeJob(bool enabled, int port)
{
    beginWork();
    QPointer<GatewayProcessManager> self(this);
    while (m_jobBusy) {
        co_await QueuedSignal(this, &GatewayProcessManager::jobChangeIdle);
        if (!self)
            co_return std::nullopt;
    }
    m_jobBusy = true;
    const auto result = co_await m_deps.setJobEnabled(context(), enabled, m_deps.bundlePath, port);
    if (!self)
        co_return result;
    m_jobBusy = false;
    Q_EMIT jobChangeIdle();
    endWork();
    co_return result;
}

void GatewayProcessManager::stop()
{
    m_desiredActive = false;
    ++m_attempt;
    setExistingGatewayDetails(std::nullopt);
    setLastFailureReason(std::nullopt);
    setStatus(Status::stopped());
    m_logger.info(QStringLiteral("gateway stop requested"));
    if (connectionMode() == ConnectionMode::remote)
        return;
    runDetached(disableJob(m_deps.bundlePath), QStringLiteral("Gateway process: disable the launch job"));
}

QCoro::Task<void> GatewayProcessManager::disableJob(QString bundlePath)
{
    Q_UNUSED(bundlePath);
    const int port = GatewayEnvironment::gatewayPort(context());
    co_await changeJob(false, port);
}

QCoro::Task<void> GatewayProcessManager::ensureLaunchAgentEnabledIfNeeded()
{
    QPointer<GatewayProcessManager> self(this);
    const ToolContext ctx = context();
    if (CommandResolver::connectionSettings(ctx).mode == ConnectionMode::remote)
        co_return;
    if (const auto error = GatewayLaunchAgentManager::repairDisableMarkerIfNeeded(ctx, m_deps.commandLineArguments))
        appendLog(
            QStringLiteral("[gateway] stale systemd disable marker repair failed: ") + *error + QLatin1Char('\n'));
    if (QFileInfo::exists(GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(ctx))) {
        appendLog(QStringLiteral("[gateway] systemd auto-enable skipped (attach-only)\n"));
        m_logger.info(QStringLiteral("gateway systemd auto-enable skipped (disable marker set)"));
        co_return;
    }
    const std::optional<bool> loaded = co_await m_deps.readDaemonLoaded(ctx);
    if (!self || loaded.value_or(false))
        co_return;
    const int port = GatewayEnvironment::gatewayPort(ctx);
    appendLog(QStringLiteral("[gateway] auto-enabling systemd service (ai.vantrel.gateway) on port ") + portText(port)
        + QLatin1Char('\n'));
    const auto error = co_await changeJob(true, port);
    if (self && error)
        appendLog(QStringLiteral("[gateway] systemd auto-enable failed: ") + *error + QLatin1Char('\n'));
}

QCoro::Task<bool> GatewayProcessManager::waitForGatewayReady(double timeoutSeconds)
{
    QPointer<GatewayProcessManager> self(this);
    const qint64 deadline = m_deps.nowMs() + qint64(std::max(0.0, timeoutSeconds) * 1000.0);
    while (m_deps.nowMs() < deadline) {
        if (!m_desiredActive)
            co_return false;
        const GatewayHealthProbeResult result = co_await probe(m_deps.readyProbeTimeout);
        if (!self)
            co_return false;
        if (result.succeeded()) {
            clearLastFailure();
            co_return true;
        }
        co_await QCoro::sleepFor(m_deps.readyPollSpacing);
        if (!self)
            co_return false;
    }
    appendLog(QStringLiteral("[gateway] readiness wait timed out\n"));
    m_logger.warning(QStringLiteral("gateway readiness wait timed out"));
    co_return false;
}

// ---- log file and environment ----

void GatewayProcessManager::refreshLog()
{
    if (m_logRefreshing)
        return;
    m_logRefreshing = true;
    runDetached(readLogFile(GatewayLaunchAgentManager::launchdGatewayLogPath(context())),
        QStringLiteral("Gateway process: read the log file"));
}

QCoro::Task<void> GatewayProcessManager::readLogFile(QString path)
{
    // A bounded read of the file's tail: the log can grow without limit.
    QString text;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 size = file.size();
        if (size > maxLogFileBytes)
            file.seek(size - maxLogFileBytes);
        QByteArray bytes = file.readAll();
        if (size > maxLogFileBytes) {
            // Start at a character boundary after a cut in the middle of the file.
            qsizetype start = 0;
            while (start < bytes.size() && (quint8(bytes.at(start)) & 0xC0) == 0x80)
                ++start;
            bytes.remove(0, start);
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(bytes);
        if (!decoder.hasError())
            text = lastCharacters(decoded, logLimit);
    }
    if (!text.isEmpty())
        setLog(text);
    m_logRefreshing = false;
    co_return;
}

void GatewayProcessManager::clearLog()
{
    setLog(QString());
    QFile::remove(GatewayLaunchAgentManager::launchdGatewayLogPath(context()));
    m_logger.debug(QStringLiteral("gateway log cleared"));
}

void GatewayProcessManager::refreshEnvironmentStatus(bool force)
{
    const qint64 now = m_deps.nowMs();
    if (!force) {
        if (m_environmentChecks > 0)
            return;
        if (m_lastEnvironmentRefresh && now - *m_lastEnvironmentRefresh < m_deps.environmentRefreshMinInterval.count())
            return;
    }
    m_lastEnvironmentRefresh = now;
    runDetached(runEnvironmentCheck(), QStringLiteral("Gateway process: check the environment"));
}

QCoro::Task<void> GatewayProcessManager::runEnvironmentCheck()
{
    QPointer<GatewayProcessManager> self(this);
    ++m_environmentChecks;
    beginWork();
    const GatewayEnvironmentStatus status = co_await m_deps.checkEnvironment(context());
    if (!self)
        co_return;
    setEnvironmentStatus(status);
    --m_environmentChecks;
    endWork();
}

void GatewayProcessManager::refreshControlChannelIfNeeded(const QString &reason)
{
    const ControlChannelState state = m_deps.controlChannelState();
    if (state == ControlChannelState::connecting || state == ControlChannelState::connected)
        return;
    appendLog(QStringLiteral("[gateway] refreshing control channel (") + reason + QStringLiteral(")\n"));
    m_logger.debug(QStringLiteral("gateway control channel refresh reason=") + reason);
    m_deps.configureControlChannel();
}

// ---- descriptions ----

QString GatewayProcessManager::describe(const PortGuardian::Descriptor &instance)
{
    return QStringLiteral("pid ") + QString::number(instance.pid) + QLatin1Char(' ') + instance.command
        + QStringLiteral(" @ ") + instance.executablePath.value_or(QStringLiteral("path unknown"));
}

QString GatewayProcessManager::describe(
    const std::optional<QString> &listener, int port, const std::optional<HealthSnapshot> &snap)
{
    const QString who = listener.value_or(QStringLiteral("pid unknown"));
    const QString plain = QStringLiteral("port ") + portText(port) + QStringLiteral(", health probe succeeded, ") + who;
    if (!snap)
        return plain;
    QStringList ids;
    if (snap->channelOrder) {
        ids = *snap->channelOrder;
    } else {
        for (const auto &entry : snap->channels)
            ids << entry.first;
    }
    std::optional<QString> chosen;
    for (const QString &id : ids) {
        const auto *summary = snap->channel(id);
        if (summary && summary->linked == true) {
            chosen = id;
            break;
        }
    }
    if (!chosen) {
        for (const QString &id : ids) {
            const auto *summary = snap->channel(id);
            if (summary && summary->linked.has_value()) {
                chosen = id;
                break;
            }
        }
    }
    if (!chosen)
        return plain;
    const auto *summary = snap->channel(*chosen);
    const QString label = snap->channelLabels && snap->channelLabels->contains(*chosen)
        ? snap->channelLabels->value(*chosen)
        : capitalizedWords(*chosen);
    const QString age = summary->authAgeMs ? msToAge(*summary->authAgeMs) : QStringLiteral("unknown age");
    return QStringLiteral("port ") + portText(port) + QStringLiteral(", ") + label + QLatin1Char(' ')
        + (summary->linked == true ? QStringLiteral("linked") : QStringLiteral("not linked"))
        + QStringLiteral(", auth ") + age + QStringLiteral(", ") + who;
}

bool GatewayProcessManager::isGatewayAuthFailure(const GatewayHealthProbeResult &failure)
{
    if (failure.dataNotAllowed)
        return true;
    if (failure.errorDomain == QLatin1String("Gateway") && failure.errorCode == 1008)
        return true;
    return failure.errorDescription.toLower().contains(QStringLiteral("auth"));
}

QString GatewayProcessManager::describeAttachFailure(
    const GatewayHealthProbeResult &failure, int port, const std::optional<PortGuardian::Descriptor> &instance)
{
    const QString message
        = failure.errorDescription.isEmpty() ? QStringLiteral("unknown error") : failure.errorDescription;
    const QString lower = message.toLower();
    if (isGatewayAuthFailure(failure))
        return QStringLiteral("Gateway on port ") + portText(port)
            + QStringLiteral(" rejected auth. Set gateway.auth.token to match the running gateway (or clear it on the "
                             "gateway) and retry.");
    if (lower.contains(QStringLiteral("protocol mismatch")))
        return QStringLiteral("Gateway on port ") + portText(port)
            + QStringLiteral(" is incompatible (protocol mismatch). Update the app/gateway.");
    if (lower.contains(QStringLiteral("unexpected response")) || lower.contains(QStringLiteral("invalid response")))
        return QStringLiteral("Port ") + portText(port)
            + QStringLiteral(" returned non-gateway data; another process is using it.");
    if (instance)
        return QStringLiteral("Gateway listener found on port ") + portText(port) + QStringLiteral(" (")
            + describe(*instance) + QStringLiteral(") but health check failed: ") + message;
    return QStringLiteral("Gateway listener found on port ") + portText(port)
        + QStringLiteral(" but health check failed: ") + message;
}

} // namespace vantrel
