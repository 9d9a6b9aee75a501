// The voice wake and talk switches, the trigger-word sync with the gateway and the ear boost.
#include "AppState.h"

#include "VantrelKit/Async/Detached.h"
#include "VoiceWakeTriggers.h"

#include <QTimer>

#include <cmath>

namespace vantrel {

QCoro::Task<void> AppState::setVoiceWakeEnabled(bool enabled)
{
    if (!m_voiceWakeSupported) {
        setPlinderEnabled(false);
        co_return;
    }
    setPlinderEnabled(enabled);
    if (m_isPreview)
        co_return;
    if (!enabled || m_services->voicePermissionsGranted()) {
        queueVoiceWakeRefresh();
        co_return;
    }
    // The switch shows on while the prompt is up and falls back when refused.
    QPointer<AppState> self(this);
    auto services = m_services;
    const bool granted = co_await services->ensureVoiceWakePermissions(true);
    if (!self)
        co_return;
    self->setPlinderEnabled(granted);
    self->queueVoiceWakeRefresh();
}

QCoro::Task<void> AppState::setTalkEnabled(bool enabled)
{
    auto services = m_services;
    if (!m_voiceWakeSupported) {
        setTalkEnabledFlag(false);
        co_await services->talkMode(false, QStringLiteral("disabled"));
        co_return;
    }
    setTalkEnabledFlag(enabled);
    if (m_isPreview)
        co_return;
    if (!enabled) {
        co_await services->talkMode(false, QStringLiteral("disabled"));
        co_return;
    }
    if (services->voicePermissionsGranted()) {
        co_await services->talkMode(true, QStringLiteral("enabled"));
        co_return;
    }
    QPointer<AppState> self(this);
    const bool granted = co_await services->ensureVoiceWakePermissions(true);
    if (self)
        self->setTalkEnabledFlag(granted);
    if (granted) {
        co_await services->talkMode(true, QStringLiteral("enabled"));
    } else {
        services->talkModeRefused();
        co_await services->talkMode(false, QStringLiteral("denied"));
    }
}

void AppState::applyGlobalVoiceWakeTriggers(const QStringList &triggers)
{
    m_suppressVoiceWakeGlobalSync = true;
    setPlinderTriggerWords(sanitizeVoiceWakeTriggers(triggers));
    m_suppressVoiceWakeGlobalSync = false;
}

void AppState::scheduleVoiceWakeGlobalSyncIfNeeded()
{
    if (m_suppressVoiceWakeGlobalSync)
        return;
    const QStringList triggers = sanitizeVoiceWakeTriggers(m_plinderTriggerWords);
    if (m_voiceWakeGlobalSyncTimer) {
        m_voiceWakeGlobalSyncTimer->stop();
        m_voiceWakeGlobalSyncTimer->deleteLater();
    }
    // A burst of edits sends only the last list, once the edits pause.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    auto services = m_services;
    connect(timer, &QTimer::timeout, this, [timer, services, triggers] {
        timer->deleteLater();
        runDetached(
            [](std::shared_ptr<AppStateServices> s, QStringList list) -> QCoro::Task<void> {
                co_await s->voiceWakeSetTriggers(std::move(list));
            }(services, triggers),
            QStringLiteral("App state: sync voice wake triggers"));
    });
    m_voiceWakeGlobalSyncTimer = timer;
    timer->start(m_voiceWakeSyncDelayMs);
}

void AppState::triggerVoiceEars(std::optional<double> ttlSeconds)
{
    if (m_earBoostTimer) {
        m_earBoostTimer->stop();
        m_earBoostTimer->deleteLater();
        m_earBoostTimer = nullptr;
    }
    setEarBoostActive(true);
    if (!ttlSeconds)
        return;
    const double ttl = std::isfinite(*ttlSeconds) && *ttlSeconds > 0 ? *ttlSeconds : 0.0;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        if (m_earBoostTimer == timer)
            m_earBoostTimer = nullptr;
        setEarBoostActive(false);
    });
    m_earBoostTimer = timer;
    timer->start(int(std::min(ttl * 1000.0, 2.0e9)));
}

void AppState::stopVoiceEars()
{
    if (m_earBoostTimer) {
        m_earBoostTimer->stop();
        m_earBoostTimer->deleteLater();
        m_earBoostTimer = nullptr;
    }
    setEarBoostActive(false);
}

} // namespace vantrel
