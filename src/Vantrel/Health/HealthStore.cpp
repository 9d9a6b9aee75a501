#include "Vantrel/Health/HealthStore.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Health/HealthTexts.h"
#include "Vantrel/Support/SimpleTaskSupport.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QPointer>

#include <cmath>

namespace vantrel {

namespace {

const QString notLinked = QStringLiteral("Not linked \u2014 run vantrel login");
const QString probeFailed = QStringLiteral("health probe failed");

// An id of the order, not the link channel, configured, and not failing its probe.
std::optional<QString> usableOtherChannel(const HealthSnapshot &snapshot, const QString &linkId)
{
    for (const QString &id : snapshot.order()) {
        if (id == linkId)
            continue;
        const auto *summary = snapshot.channel(id);
        if (!summary || summary->configured != true)
            continue;
        if (!summary->probe || summary->probe->ok != false)
            return id;
    }
    return std::nullopt;
}

QString channelLabel(const HealthSnapshot &snapshot, const QString &id)
{
    if (snapshot.channelLabels) {
        const auto found = snapshot.channelLabels->constFind(id);
        if (found != snapshot.channelLabels->constEnd())
            return *found;
    }
    return HealthTexts::capitalized(id);
}

} // namespace

HealthStore::HealthStore(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    start();
}

HealthStore::~HealthStore()
{
    if (m_loopTask)
        m_loopTask->cancel();
}

HealthStore *HealthStore::current()
{
    return SharedInstance<HealthStore>::current();
}

void HealthStore::start()
{
    if (!m_deps.pollingLoop || m_loopTask)
        return;
    QPointer<HealthStore> self(this);
    SimpleTaskSupport::startDetachedLoop(
        m_loopTask, m_deps.refreshInterval,
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->refresh(false);
        },
        QStringLiteral("Health refresh"));
}

QDateTime HealthStore::now() const
{
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTimeUtc();
}

QCoro::Task<QByteArray> HealthStore::requestHealth(double timeoutSeconds)
{
    if (m_deps.health)
        return m_deps.health(timeoutSeconds);
    return ControlChannel::shared().health(timeoutSeconds);
}

void HealthStore::setRefreshing(bool refreshing)
{
    if (m_isRefreshing == refreshing)
        return;
    m_isRefreshing = refreshing;
    Q_EMIT changed();
}

QCoro::Task<void> HealthStore::refresh(bool onDemand)
{
    if (m_isRefreshing)
        co_return;
    QPointer<HealthStore> self(this);
    setRefreshing(true);
    const std::optional<QString> previousError = m_lastError;
    std::optional<QByteArray> payload;
    QString failure;
    try {
        payload = co_await requestHealth(15);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    if (payload) {
        if (auto decoded = decodeHealthSnapshot(*payload)) {
            m_snapshot = std::move(decoded);
            m_lastSuccess = now();
            m_lastError.reset();
            if (previousError)
                m_logger.info(QStringLiteral("health refresh recovered"));
        } else {
            m_lastError = QStringLiteral("health output not JSON");
            if (onDemand)
                m_snapshot.reset();
            if (m_lastError != previousError)
                m_logger.warning(QStringLiteral("health refresh failed: output not JSON"));
        }
    } else {
        m_lastError = failure;
        if (onDemand)
            m_snapshot.reset();
        if (m_lastError != previousError)
            m_logger.error(QStringLiteral("health refresh failed ") + failure);
    }
    m_isRefreshing = false;
    Q_EMIT changed();
}

std::optional<HealthStore::LinkChannel> HealthStore::resolveLinkChannel(const HealthSnapshot &snapshot)
{
    const QStringList order = snapshot.order();
    for (const QString &id : order) {
        if (const auto *summary = snapshot.channel(id); summary && summary->linked == true)
            return LinkChannel { id, *summary };
    }
    for (const QString &id : order) {
        if (const auto *summary = snapshot.channel(id); summary && summary->linked.has_value())
            return LinkChannel { id, *summary };
    }
    return std::nullopt;
}

HealthState HealthStore::state() const
{
    if (m_lastError && !m_lastError->isEmpty())
        return HealthState::degraded(*m_lastError);
    if (!m_snapshot)
        return HealthState::pending();
    const auto link = resolveLinkChannel(*m_snapshot);
    if (!link)
        return HealthState::pending();
    if (link->summary.linked == true) {
        if (link->summary.probe && link->summary.probe->ok == false)
            return HealthState::degraded(describeProbeFailure(*link->summary.probe));
        return HealthState::ok();
    }
    if (usableOtherChannel(*m_snapshot, link->id))
        return HealthState::degraded(QStringLiteral("Not linked"));
    return HealthState::notConfigured();
}

QString HealthStore::summaryLine() const
{
    if (m_isRefreshing)
        return QStringLiteral("Health check running\u2026");
    if (m_lastError)
        return QStringLiteral("Health check failed: ") + *m_lastError;
    const auto link = m_snapshot ? resolveLinkChannel(*m_snapshot) : std::nullopt;
    if (!link)
        return QStringLiteral("Health check pending");
    if (link->summary.linked == true) {
        const QString age = link->summary.authAgeMs ? msToAge(*link->summary.authAgeMs) : QStringLiteral("unknown");
        QString text = QStringLiteral("linked \u00b7 auth ") + age;
        if (link->summary.probe && link->summary.probe->ok == false) {
            text += QStringLiteral(" \u00b7 probe degraded");
            if (link->summary.probe->status)
                text += QStringLiteral(" \u00b7 status ") + QString::number(*link->summary.probe->status);
        }
        return text;
    }
    if (const auto other = usableOtherChannel(*m_snapshot, link->id))
        return channelLabel(*m_snapshot, *other) + QStringLiteral(" ok \u00b7 ") + notLinked;
    return notLinked;
}

std::optional<QString> HealthStore::detailLine() const
{
    if (!m_lastError || m_lastError->isEmpty())
        return std::nullopt;
    const QString lower = m_lastError->toLower();
    if (lower.contains(QStringLiteral("connection refused"))) {
        std::optional<QString> host = m_deps.localEndpointHostLabel ? m_deps.localEndpointHostLabel() : std::nullopt;
        if (!host) {
            const int port = m_deps.gatewayPort ? m_deps.gatewayPort() : GatewayEnvironment::gatewayPort();
            host = QStringLiteral("127.0.0.1:") + QString::number(port);
        }
        return QStringLiteral("The gateway control port (") + *host
            + QStringLiteral(") isn\u2019t listening \u2014 restart Vantrel to bring it back.");
    }
    if (lower.contains(QStringLiteral("timeout")))
        return QStringLiteral(
            "Timed out waiting for the control server; the gateway may be crashed or still starting.");
    return *m_lastError;
}

std::optional<QString> HealthStore::degradedSummary() const
{
    const HealthState current = state();
    if (current.kind != HealthState::Kind::degraded)
        return std::nullopt;
    if (current.text != QStringLiteral("[object Object]") && !current.text.trimmed().isEmpty())
        return current.text;
    if (!m_snapshot)
        return current.text;
    return describeFailure(*m_snapshot, current.text);
}

QString HealthStore::describeFailure(const HealthSnapshot &snapshot, const std::optional<QString> &fallback)
{
    const auto link = resolveLinkChannel(snapshot);
    if (link && link->summary.linked != true)
        return notLinked;
    if (link && link->summary.probe && link->summary.probe->ok == false)
        return describeProbeFailure(*link->summary.probe);
    if (fallback && !fallback->isEmpty())
        return *fallback;
    return probeFailed;
}

QString HealthStore::describeProbeFailure(const HealthSnapshot::ChannelSummary::Probe &probe)
{
    std::optional<QString> elapsed;
    if (probe.elapsedMs)
        elapsed = HealthTexts::wholeMilliseconds(*probe.elapsedMs) + QStringLiteral("ms");
    if (probe.error && (probe.error->toLower().contains(QStringLiteral("timeout")) || !probe.status)) {
        return elapsed ? QStringLiteral("Health check timed out (") + *elapsed + QLatin1Char(')')
                       : QStringLiteral("Health check timed out");
    }
    if (!probe.status) {
        return probeFailed + QStringLiteral(" (status unknown")
            + (elapsed ? QStringLiteral(", ") + *elapsed : QString()) + QLatin1Char(')');
    }
    const QString base = probe.error && !probe.error->isEmpty() ? *probe.error : probeFailed;
    return base + QStringLiteral(" (status ") + QString::number(*probe.status)
        + (elapsed ? QStringLiteral(", ") + *elapsed : QString()) + QLatin1Char(')');
}

} // namespace vantrel
