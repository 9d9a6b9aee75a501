#pragma once
// Keeps the app's trigger list equal to the gateway's global one, gateway to app: reads it
// with "voicewake.get" whenever the push subscription is (re)made and applies every
// "voicewake.changed" event. The first subscription is made with the sync, so that a change
// pushed before start() waits in it; each subscription is made before its read, so a change
// pushed during the read is applied after it. Lists from the gateway are applied without being sent back (the
// app state's 650 ms send covers the other direction). When the connection ends the push
// stream, the sync waits 600 ms, reads again and subscribes again.

#include "Vantrel/Connection/GatewayConnection.h"

#include "VantrelKit/Async/CancellationToken.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

namespace vantrel {

class VoiceWakeGlobalSettingsSync : public QObject
{
    Q_OBJECT
public:
    struct Environment
    {
        std::function<QCoro::Task<void>()> refreshConnection;
        std::function<QCoro::Task<QStringList>()> getTriggers; // throws on failure
        std::function<BufferedStream<GatewayPush>()> subscribe;
        std::function<void(const QStringList &)> apply; // AppState::applyGlobalVoiceWakeTriggers
        std::chrono::milliseconds resubscribeDelay { 600 };
        static Environment live();
    };

    explicit VoiceWakeGlobalSettingsSync(Environment environment, QObject *parent = nullptr);
    ~VoiceWakeGlobalSettingsSync() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    QCoro::Task<void> handle(GatewayPush push);

private:
    QCoro::Task<void> run(std::optional<BufferedStream<GatewayPush>> early, CancellationToken cancel);
    QCoro::Task<void> refreshFromGateway();

    Environment m_env;
    bool m_running = false;
    CancellationToken m_cancel;
    std::optional<BufferedStream<GatewayPush>> m_early; // taken by the first start()
};

} // namespace vantrel
