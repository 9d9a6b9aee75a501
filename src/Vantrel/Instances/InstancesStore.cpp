#include "Vantrel/Instances/InstancesStore.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/PresenceBeacon.h"
#include "Vantrel/Gateway/HealthSnapshot.h"
#include "Vantrel/Health/HealthTexts.h"
#include "Vantrel/Shell/NotificationManager.h"
#include "Vantrel/Support/SimpleTaskSupport.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelProtocol/Json.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QStringDecoder>

namespace vantrel {

using protocol::AnyCodable;
using protocol::PresenceEntry;

namespace {

constexpr std::size_t pushBuffer = 100;

// A "presence" event's payload: the whole list under "presence".
std::optional<QList<PresenceEntry>> decodePresenceList(const AnyCodable &list, QString *error)
{
    if (!list.isArray()) {
        *error = QStringLiteral("expected a list of presence entries");
        return std::nullopt;
    }
    QList<PresenceEntry> entries;
    int index = 0;
    for (const AnyCodable &value : list.asArray()) {
        protocol::DecodingError decodingError;
        auto entry = PresenceEntry::fromJson(value, &decodingError);
        if (!entry) {
            *error = QStringLiteral("presence entry %1 is not readable: %2").arg(index).arg(decodingError.message);
            return std::nullopt;
        }
        entries.append(*entry);
        ++index;
    }
    return entries;
}

// The shortest decimal form that still shows a fraction digit: 1500 -> "1500.0".
QString decimalWithFraction(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

InstancesStore::InstancesStore(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
}

InstancesStore::~InstancesStore()
{
    if (m_task)
        m_task->cancel();
    if (m_eventCancel)
        m_eventCancel->cancel();
}

InstancesStore *InstancesStore::current()
{
    return SharedInstance<InstancesStore>::current();
}

double InstancesStore::nowMs() const
{
    return m_deps.nowMs ? m_deps.nowMs() : double(QDateTime::currentMSecsSinceEpoch());
}

void InstancesStore::setInstances(QList<InstanceInfo> instances)
{
    m_instances = std::move(instances);
    Q_EMIT changed();
}

void InstancesStore::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT changed();
}

void InstancesStore::setStatusMessage(std::optional<QString> message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = std::move(message);
    Q_EMIT changed();
}

void InstancesStore::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT changed();
}

void InstancesStore::start()
{
    if (m_deps.isPreview)
        return;
    ++m_startCount;
    if (m_startCount != 1 || m_task)
        return;
    if (m_eventCancel)
        m_eventCancel->cancel();
    m_eventCancel = CancellationToken();
    runDetached(consume(*m_eventCancel), QStringLiteral("Instances: follow gateway events"));
    QPointer<InstancesStore> self(this);
    SimpleTaskSupport::startDetachedLoop(
        m_task, m_deps.interval,
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->refresh();
        },
        QStringLiteral("Instances refresh"));
}

void InstancesStore::stop()
{
    if (m_deps.isPreview || m_startCount < 1)
        return;
    --m_startCount;
    if (m_startCount != 0)
        return;
    if (m_task) {
        TaskSlot task = std::move(m_task);
        m_task.reset();
        task->cancel();
    }
    if (m_eventCancel) {
        m_eventCancel->cancel();
        m_eventCancel.reset();
    }
}

QCoro::Task<void> InstancesStore::consume(CancellationToken cancel)
{
    QPointer<InstancesStore> self(this);
    GatewayConnection *connection = m_deps.connection ? m_deps.connection : &GatewayConnection::shared();
    BufferedStream<GatewayPush> stream = connection->subscribe(pushBuffer);
    for (;;) {
        std::optional<GatewayPush> push = co_await stream.next(cancel);
        if (!push || cancel.isCancelled() || !self)
            co_return;
        self->handle(*push);
    }
}

void InstancesStore::handle(const GatewayPush &push)
{
    if (const auto *hello = push.snapshot()) {
        applyPresence(hello->snapshot.presence);
        return;
    }
    if (const auto *event = push.event()) {
        if (event->event == QLatin1String("presence") && event->payload)
            handlePresenceEventPayload(*event->payload);
        return;
    }
    if (push.seqGap()) {
        QPointer<InstancesStore> self(this);
        auto refreshing = [](QPointer<InstancesStore> store) -> QCoro::Task<void> {
            if (store)
                co_await store->refresh();
        };
        runDetached(refreshing(self), QStringLiteral("Instances: refresh after missed events"));
    }
}

void InstancesStore::handlePresenceEventPayload(const AnyCodable &payload)
{
    QString error;
    std::optional<QList<PresenceEntry>> entries;
    if (const AnyCodable *list = payload.isObject() ? payload.find(QStringLiteral("presence")) : nullptr)
        entries = decodePresenceList(*list, &error);
    else
        error = QStringLiteral("the payload has no \"presence\" list");
    if (!entries) {
        m_logger.error(QStringLiteral("presence event decode failed: ") + error);
        setLastError(error);
        return;
    }
    applyPresence(*entries);
}

void InstancesStore::applyPresence(const QList<PresenceEntry> &entries)
{
    const QList<InstanceInfo> records = normalizePresence(entries);
    notifyOnNodeLogin(records);
    m_lastPresenceById.clear();
    for (const InstanceInfo &record : records)
        m_lastPresenceById.insert(record.id, record); // on a repeated id the later entry wins
    m_instances = records;
    m_statusMessage.reset();
    m_lastError.reset();
    Q_EMIT changed();
}

QList<InstanceInfo> InstancesStore::normalizePresence(const QList<PresenceEntry> &entries)
{
    QList<InstanceInfo> records;
    records.reserve(entries.size());
    for (const PresenceEntry &entry : entries) {
        InstanceInfo info;
        if (entry.instanceid)
            info.id = *entry.instanceid;
        else if (entry.host)
            info.id = *entry.host;
        else if (entry.ip)
            info.id = *entry.ip;
        else if (entry.text)
            info.id = *entry.text;
        else
            info.id = QStringLiteral("entry-") + QString::number(entry.ts);
        info.text = entry.text.value_or(QStringLiteral("Unnamed node"));
        info.ts = double(entry.ts);
        info.host = entry.host;
        info.ip = entry.ip;
        info.version = entry.version;
        info.platform = entry.platform;
        info.deviceFamily = entry.devicefamily;
        info.modelIdentifier = entry.modelidentifier;
        info.lastInputSeconds = entry.lastinputseconds;
        info.mode = entry.mode;
        info.reason = entry.reason;
        records.append(info);
    }
    return records;
}

void InstancesStore::notifyOnNodeLogin(const QList<InstanceInfo> &records)
{
    for (const InstanceInfo &record : records) {
        if (!record.reason || record.reason->trimmed() != QLatin1String("node-connected"))
            continue;
        if (record.mode && record.mode->toLower() == QLatin1String("local"))
            continue;
        const auto previous = m_lastPresenceById.constFind(record.id);
        if (previous != m_lastPresenceById.constEnd() && previous->reason == QStringLiteral("node-connected")
            && previous->ts == record.ts)
            continue;
        if (!(record.ts > m_lastLoginNotifiedAtMs.value(record.id, 0)))
            continue;
        m_lastLoginNotifiedAtMs.insert(record.id, record.ts);
        const QString host = record.host ? record.host->trimmed() : QString();
        const QString body = host.isEmpty() ? record.id : host;
        if (m_deps.notify) {
            m_deps.notify(QStringLiteral("Node connected"), body);
        } else {
            // The notification layer escapes the body for servers that read markup.
            auto sending = [](QString title, QString text) -> QCoro::Task<void> {
                co_await NotificationManager().send(title, text, std::nullopt, NotificationPriority::active);
            };
            runDetached(
                sending(QStringLiteral("Node connected"), body), QStringLiteral("Instances: notify a connected node"));
        }
    }
}

QCoro::Task<void> InstancesStore::refresh()
{
    if (m_isLoading)
        co_return;
    QPointer<InstancesStore> self(this);
    m_statusMessage.reset();
    setLoading(true);
    PresenceBeacon &beacon = m_deps.beacon ? *m_deps.beacon : PresenceBeacon::shared();
    beacon.sendImmediate(QStringLiteral("instances-refresh"));

    std::optional<QByteArray> body;
    QString failure;
    try {
        if (m_deps.request) {
            auto request = m_deps.request(QStringLiteral("system-presence"));
            body = co_await std::move(request);
        } else {
            body = co_await ControlChannel::shared().request(QStringLiteral("system-presence"));
        }
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;

    std::optional<QList<PresenceEntry>> entries;
    if (body) {
        m_lastPayload = body;
        if (!body->isEmpty()) {
            protocol::JsonError jsonError;
            const auto value = protocol::Json::parse(*body, &jsonError);
            if (!value)
                failure = QStringLiteral("the answer is not JSON: ") + jsonError.message;
            else
                entries = decodePresenceList(*value, &failure);
        }
    }

    std::optional<QString> probeReason;
    if (!body || (!body->isEmpty() && !entries)) {
        m_logger.error(QStringLiteral("instances fetch failed: ") + failure + QStringLiteral(" len=")
            + QString::number(m_lastPayload ? m_lastPayload->size() : 0) + QStringLiteral(" utf8=")
            + snippet(m_lastPayload, 256));
        m_instances = { localFallbackInstance(QStringLiteral("presence decode failed")) };
        m_statusMessage = QStringLiteral("Presence data invalid; showing local fallback + health probe.");
        probeReason = QStringLiteral("decode failed");
    } else if (body->isEmpty()) {
        m_logger.error(QStringLiteral("instances fetch returned empty payload"));
        m_instances = { localFallbackInstance(QStringLiteral("no presence payload")) };
        m_statusMessage = QStringLiteral("No presence payload from gateway; showing local fallback + health probe.");
        probeReason = QStringLiteral("no payload");
    } else if (entries->isEmpty()) {
        m_instances = { localFallbackInstance(QStringLiteral("no presence entries")) };
        m_statusMessage = QStringLiteral("Presence list was empty; showing local fallback + health probe.");
        probeReason = QStringLiteral("empty list");
    } else {
        m_instances = normalizePresence(*entries);
        m_statusMessage.reset();
    }
    m_lastError.reset();
    Q_EMIT changed();
    if (probeReason) {
        co_await probeHealthIfNeeded(*probeReason);
        if (!self)
            co_return;
    }
    setLoading(false);
}

QCoro::Task<void> InstancesStore::probeHealthIfNeeded(QString reason)
{
    QPointer<InstancesStore> self(this);
    std::optional<QByteArray> payload;
    QString failure;
    try {
        if (m_deps.health) {
            auto probe = m_deps.health(8);
            payload = co_await std::move(probe);
        } else {
            payload = co_await ControlChannel::shared().health(8.0);
        }
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    if (!payload) {
        m_logger.error(QStringLiteral("instances health probe failed: ") + failure);
        setStatusMessage(
            QStringLiteral("Presence unavailable (") + reason + QStringLiteral("), health probe failed: ") + failure);
        co_return;
    }
    const auto snapshot = decodeHealthSnapshot(*payload);
    if (!snapshot)
        co_return;

    std::optional<QString> linkedId;
    if (snapshot->channelOrder) {
        for (const QString &id : *snapshot->channelOrder) {
            if (const auto *summary = snapshot->channel(id); summary && summary->linked.has_value()) {
                linkedId = id;
                break;
            }
        }
    }
    if (!linkedId) {
        for (const auto &[id, summary] : snapshot->channels) {
            if (summary.linked.has_value()) {
                linkedId = id;
                break;
            }
        }
    }
    QString label = QStringLiteral("channel");
    bool linked = false;
    if (linkedId) {
        linked = snapshot->channel(*linkedId)->linked.value_or(false);
        label = snapshot->channelLabels && snapshot->channelLabels->contains(*linkedId)
            ? snapshot->channelLabels->value(*linkedId)
            : HealthTexts::capitalized(*linkedId);
    }

    InstanceInfo gateway;
    gateway.id = QStringLiteral("health-") + decimalWithFraction(snapshot->ts);
    gateway.host = QStringLiteral("gateway (health)");
    gateway.mode = QStringLiteral("health");
    gateway.reason = QStringLiteral("health probe");
    gateway.text = QStringLiteral("Health ok \u00b7 ") + label + QStringLiteral(" linked=")
        + (linked ? QStringLiteral("true") : QStringLiteral("false"));
    gateway.ts = snapshot->ts;
    const bool present = std::any_of(
        m_instances.cbegin(), m_instances.cend(), [&](const InstanceInfo &info) { return info.id == gateway.id; });
    if (!present)
        m_instances.prepend(gateway);
    m_lastError.reset();
    m_statusMessage = QStringLiteral("Presence unavailable (") + reason
        + QStringLiteral("); showing health probe + local fallback.");
    Q_EMIT changed();
}

InstanceInfo InstancesStore::localFallbackInstance(const QString &reason) const
{
    const PresenceFacts &facts = m_deps.facts;
    QString host = facts.hostName ? facts.hostName() : QString();
    if (host.isEmpty())
        host = QStringLiteral("this-computer");
    const std::optional<QString> ip = facts.primaryIPv4 ? facts.primaryIPv4() : std::nullopt;
    const std::optional<QString> version = facts.shortVersion ? facts.shortVersion() : std::nullopt;

    InstanceInfo info;
    info.id = QStringLiteral("local-") + host;
    info.host = host;
    info.ip = ip;
    info.version = version;
    info.platform = facts.platform ? facts.platform() : QString();
    info.deviceFamily = QStringLiteral("Mac"); // the wire constant this machine reports itself with
    info.modelIdentifier = facts.modelIdentifier ? facts.modelIdentifier() : std::nullopt;
    info.lastInputSeconds = facts.lastInputSeconds ? facts.lastInputSeconds() : std::nullopt;
    info.mode = QStringLiteral("local");
    info.reason = reason;
    info.text = QStringLiteral("Local node: ") + host + (ip ? QStringLiteral(" (") + *ip + QLatin1Char(')') : QString())
        + QStringLiteral(" \u00b7 app ") + version.value_or(QStringLiteral("dev"));
    info.ts = nowMs();
    return info;
}

QString InstancesStore::snippet(const std::optional<QByteArray> &data, int limit)
{
    if (!data)
        return QStringLiteral("<none>");
    if (data->isEmpty())
        return QStringLiteral("<empty>");
    const QByteArray head = data->left(std::max(0, limit));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(head);
    if (decoder.hasError())
        return QStringLiteral("<") + QString::number(data->size()) + QStringLiteral(" bytes non-utf8>");
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace vantrel
