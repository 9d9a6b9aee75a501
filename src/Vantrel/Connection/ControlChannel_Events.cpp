// The control channel as the general listener for pushed gateway events: hello snapshots mark
// the link connected, "agent" events feed the activity stores, "heartbeat" is announced inside
// the app, "shutdown" degrades the link. Payloads that do not decode are dropped silently.

#include "Vantrel/Connection/AgentEventSink.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/WorkActivitySink.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QPointer>

namespace vantrel {

namespace {

// Pushes kept while the consumer is busy; older ones are dropped.
constexpr std::size_t eventBuffer = 100;

std::optional<QString> stringAt(const protocol::AnyCodable::Object &data, const QString &key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->second.isString())
        return std::nullopt;
    return it->second.asString();
}

} // namespace

void ControlChannel::startEventStream()
{
    m_eventCancel.cancel();
    m_eventCancel = CancellationToken();
    runDetached(consumeEvents(connection().subscribe(eventBuffer), m_eventCancel),
        QStringLiteral("Control channel: forward events"));
}

QCoro::Task<void> ControlChannel::consumeEvents(BufferedStream<GatewayPush> stream, CancellationToken cancel)
{
    QPointer<ControlChannel> self(this);
    for (;;) {
        std::optional<GatewayPush> push = co_await stream.next(cancel);
        if (!push || cancel.isCancelled() || !self)
            co_return;
        self->handle(*push);
    }
}

void ControlChannel::handle(const GatewayPush &push)
{
    if (push.snapshot()) {
        setState(ConnectionState::connected());
        return;
    }
    const protocol::EventFrame *event = push.event();
    if (!event)
        return; // a sequence gap: the other subscribers resynchronise for themselves
    if (event->event == QLatin1String("agent")) {
        if (!event->payload)
            return;
        const auto agent = ControlAgentEvent::fromJson(*event->payload);
        if (!agent)
            return;
        agentEvents().append(*agent);
        routeWorkActivity(*agent);
    } else if (event->event == QLatin1String("heartbeat")) {
        if (!event->payload)
            return;
        const auto heartbeat = ControlHeartbeatEvent::fromJson(*event->payload);
        if (!heartbeat)
            return;
        const QByteArray json = protocol::encodeJson(*heartbeat);
        if (json.isEmpty())
            return;
        Q_EMIT controlHeartbeat(json);
    } else if (event->event == QLatin1String("shutdown")) {
        setState(ConnectionState::degraded(QStringLiteral("gateway shutdown")));
    }
}

void ControlChannel::routeWorkActivity(const ControlAgentEvent &event)
{
    const QString sessionKey = stringAt(event.data, QStringLiteral("sessionKey")).value_or(QStringLiteral("main"));
    const QString stream = event.stream.toLower();
    if (stream == QLatin1String("job")) {
        if (const auto state = stringAt(event.data, QStringLiteral("state")))
            workActivity().handleJob(sessionKey, *state);
    } else if (stream == QLatin1String("tool")) {
        const auto args = event.data.find(QStringLiteral("args"));
        workActivity().handleTool(sessionKey, stringAt(event.data, QStringLiteral("phase")).value_or(QString()),
            stringAt(event.data, QStringLiteral("name")), stringAt(event.data, QStringLiteral("meta")),
            bridgeToProtocolArgs(args == event.data.end() ? nullptr : &args->second));
    }
}

std::optional<ControlChannel::Object> ControlChannel::bridgeToProtocolArgs(const protocol::AnyCodable *value)
{
    if (!value || !value->isObject())
        return std::nullopt;
    return value->asObject();
}

} // namespace vantrel
