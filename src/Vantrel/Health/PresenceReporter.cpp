#include "Vantrel/Health/PresenceReporter.h"

#include "Vantrel/Connection/ConnectionModeSource.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Support/SimpleTaskSupport.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Identity/InstanceIdentity.h"

#include "VantrelKit/Async/Detached.h"
#include <QPointer>

namespace vantrel {

PresenceReporter::PresenceReporter(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_instanceId(m_deps.instanceId ? m_deps.instanceId() : InstanceIdentity::instanceId())
{
}

PresenceReporter::~PresenceReporter()
{
    stop();
}

void PresenceReporter::start()
{
    if (m_task)
        return;
    QPointer<PresenceReporter> self(this);
    auto first = std::make_shared<bool>(true);
    SimpleTaskSupport::startDetachedLoop(
        m_task, m_deps.interval,
        [self, first]() -> QCoro::Task<void> {
            const QString reason = *first ? QStringLiteral("launch") : QStringLiteral("periodic");
            *first = false;
            if (self)
                co_await self->push(reason);
        },
        QStringLiteral("Presence beacon"));
}

void PresenceReporter::stop()
{
    if (!m_task)
        return;
    TaskSlot task = std::move(m_task);
    m_task.reset();
    task->cancel();
}

void PresenceReporter::sendImmediate(const QString &reason)
{
    runDetached(push(reason),
        QStringLiteral("Presence: report presence")); // runs on by itself; the caller learns nothing of the outcome
}

QString PresenceReporter::composeSummary(const QString &host, const QString &ip, const QString &version,
    std::optional<qint64> lastInputSeconds, const QString &mode, const QString &reason)
{
    const QString dot = QStringLiteral(" \u00b7 ");
    const QString input = lastInputSeconds
        ? QStringLiteral("last input ") + QString::number(*lastInputSeconds) + QStringLiteral("s ago")
        : QStringLiteral("last input unknown");
    return QStringLiteral("Node: ") + host + QStringLiteral(" (") + ip + QStringLiteral(") \u00b7 app ") + version + dot
        + input + dot + QStringLiteral("mode ") + mode + dot + QStringLiteral("reason ") + reason;
}

PresenceReporter::Beacon PresenceReporter::compose(const QString &reason) const
{
    const PresenceFacts &facts = m_deps.facts;
    const QString mode = m_deps.mode ? m_deps.mode() : rawValue(ConnectionModeSource::shared().connectionMode());
    const QString host = facts.hostName ? facts.hostName() : QStringLiteral("vantrel");
    const QString ip = (facts.primaryIPv4 ? facts.primaryIPv4() : std::nullopt).value_or(QStringLiteral("ip-unknown"));
    const QString version = PresenceFacts::versionString(
        facts.shortVersion ? facts.shortVersion() : std::nullopt, facts.build ? facts.build() : QString());
    const QString platform = facts.platform ? facts.platform() : QString();
    const std::optional<qint64> idle = facts.lastInputSeconds ? facts.lastInputSeconds() : std::nullopt;
    const std::optional<QString> model = facts.modelIdentifier ? facts.modelIdentifier() : std::nullopt;

    Beacon beacon;
    beacon.text = composeSummary(host, ip, version, idle, mode, reason);
    beacon.params = {
        { QStringLiteral("instanceId"), m_instanceId },
        { QStringLiteral("host"), host },
        { QStringLiteral("ip"), ip },
        { QStringLiteral("mode"), mode },
        { QStringLiteral("version"), version },
        { QStringLiteral("platform"), platform },
        // A wire constant the gateway's presence table relies on.
        { QStringLiteral("deviceFamily"), InstanceIdentity::deviceFamily() },
        { QStringLiteral("reason"), reason },
    };
    if (model)
        beacon.params[QStringLiteral("modelIdentifier")] = *model;
    if (idle)
        beacon.params[QStringLiteral("lastInputSeconds")] = *idle;
    return beacon;
}

QCoro::Task<void> PresenceReporter::push(QString reason)
{
    QPointer<PresenceReporter> self(this);
    Beacon beacon = compose(reason);
    try {
        if (m_deps.send) {
            auto sending = m_deps.send(beacon.text, beacon.params);
            co_await std::move(sending);
        } else {
            co_await ControlChannel::shared().sendSystemEvent(beacon.text, beacon.params);
        }
    } catch (...) {
        const QString failure = describeError(std::current_exception());
        if (self)
            m_logger.error(QStringLiteral("presence send failed: ") + failure);
    }
}

} // namespace vantrel
