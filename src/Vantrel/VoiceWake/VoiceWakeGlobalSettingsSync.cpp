#include "VoiceWakeGlobalSettingsSync.h"

#include "Vantrel/State/AppState.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QPointer>

namespace vantrel {

namespace {

const Logger &logger()
{
    static const Logger instance = Logger::make(QStringLiteral("voicewake.sync"));
    return instance;
}

} // namespace

VoiceWakeGlobalSettingsSync::Environment VoiceWakeGlobalSettingsSync::Environment::live()
{
    Environment env;
    env.refreshConnection = []() -> QCoro::Task<void> { co_await GatewayConnection::shared().refresh(); };
    env.getTriggers
        = []() -> QCoro::Task<QStringList> { co_return co_await GatewayConnection::shared().voiceWakeGetTriggers(); };
    env.subscribe = [] { return GatewayConnection::shared().subscribe(200); };
    env.apply = [](const QStringList &triggers) {
        if (auto *state = SharedInstance<AppState>::current())
            state->applyGlobalVoiceWakeTriggers(triggers);
    };
    return env;
}

VoiceWakeGlobalSettingsSync::VoiceWakeGlobalSettingsSync(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    if (m_env.subscribe)
        m_early.emplace(m_env.subscribe());
}

VoiceWakeGlobalSettingsSync::~VoiceWakeGlobalSettingsSync()
{
    stop();
}

void VoiceWakeGlobalSettingsSync::start()
{
    if (m_running)
        return;
    m_running = true;
    m_cancel = CancellationToken();
    std::optional<BufferedStream<GatewayPush>> early = std::move(m_early);
    m_early.reset();
    runDetached(run(std::move(early), m_cancel), QStringLiteral("Voice wake: follow the gateway's trigger words"));
}

void VoiceWakeGlobalSettingsSync::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_cancel.cancel();
}

QCoro::Task<void> VoiceWakeGlobalSettingsSync::run(
    std::optional<BufferedStream<GatewayPush>> early, CancellationToken cancel)
{
    QPointer<VoiceWakeGlobalSettingsSync> self(this);
    for (;;) {
        if (!self || cancel.isCancelled())
            co_return;
        BufferedStream<GatewayPush> stream = early ? std::move(*early) : self->m_env.subscribe();
        early.reset();
        if (self->m_env.refreshConnection) {
            try {
                auto refresh = self->m_env.refreshConnection;
                co_await refresh();
            } catch (...) {
                // The read below fails too and the next round tries again.
            }
        }
        if (!self || cancel.isCancelled())
            co_return;
        co_await self->refreshFromGateway();
        if (!self || cancel.isCancelled())
            co_return;
        for (;;) {
            std::optional<GatewayPush> push = co_await stream.next(cancel);
            if (!push || cancel.isCancelled() || !self)
                break;
            co_await self->handle(std::move(*push));
        }
        if (!self || cancel.isCancelled())
            co_return;
        const auto delay = self->m_env.resubscribeDelay;
        const bool waited = co_await AsyncRace::sleep(delay, cancel);
        if (!waited || cancel.isCancelled())
            co_return;
    }
}

QCoro::Task<void> VoiceWakeGlobalSettingsSync::refreshFromGateway()
{
    QPointer<VoiceWakeGlobalSettingsSync> self(this);
    QStringList triggers;
    try {
        auto get = m_env.getTriggers;
        triggers = co_await get();
    } catch (...) {
        co_return; // not connected, timed out or undecodable: the next round reads again
    }
    if (self && self->m_env.apply)
        self->m_env.apply(triggers);
}

QCoro::Task<void> VoiceWakeGlobalSettingsSync::handle(GatewayPush push)
{
    const protocol::EventFrame *event = push.event();
    if (!event || event->event != QLatin1String("voicewake.changed") || !event->payload)
        co_return;
    const protocol::AnyCodable &payload = *event->payload;
    const protocol::AnyCodable *triggers = payload.find(QLatin1StringView("triggers"));
    QString error;
    if (!payload.isObject())
        error = QStringLiteral("the payload is not an object");
    else if (!triggers || !triggers->isArray())
        error = QStringLiteral("\"triggers\" is missing or not an array");
    QStringList list;
    if (error.isEmpty()) {
        for (const protocol::AnyCodable &value : triggers->asArray()) {
            if (!value.isString()) {
                error = QStringLiteral("\"triggers\" holds a value that is not a string");
                break;
            }
            list << value.asString();
        }
    }
    if (!error.isEmpty()) {
        logger().error(QStringLiteral("failed to decode voicewake.changed: ") + error);
        co_return;
    }
    if (m_env.apply)
        m_env.apply(list);
}

} // namespace vantrel
