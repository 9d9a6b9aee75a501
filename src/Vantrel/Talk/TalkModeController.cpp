#include "TalkModeController.h"

#include "TalkModeRuntime.h"
#include "TalkOverlayController.h"
#include "VantrelKit/Async/Detached.h"

#include <QPointer>

namespace vantrel {

namespace {

} // namespace

TalkModeController::TalkModeController(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("talk.controller")))
{
}

QCoro::Task<void> TalkModeController::setEnabled(bool enabled)
{
    m_logger.info(QStringLiteral("talk enabled=") + (enabled ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_deps.overlay) {
        if (enabled)
            m_deps.overlay->present();
        else
            m_deps.overlay->dismiss();
    }
    if (m_deps.runtime)
        co_await m_deps.runtime->setEnabled(enabled);
}

void TalkModeController::updatePhase(TalkModePhase phase)
{
    if (phase != m_phase) {
        m_phase = phase;
        Q_EMIT phaseChanged();
    }
    if (m_deps.overlay)
        m_deps.overlay->updatePhase(phase);
    report(m_isPaused ? QStringLiteral("paused") : talkModePhaseName(phase));
}

void TalkModeController::setPaused(bool paused)
{
    if (paused == m_isPaused)
        return;
    m_logger.info(QStringLiteral("talk paused=") + (paused ? QStringLiteral("true") : QStringLiteral("false")));
    m_isPaused = paused;
    Q_EMIT pausedChanged();
    if (m_deps.overlay)
        m_deps.overlay->updatePaused(paused);
    report(paused ? QStringLiteral("paused") : talkModePhaseName(m_phase));
    if (m_deps.runtime)
        runDetached(m_deps.runtime->setPaused(paused), QStringLiteral("Talk mode: set paused"));
}

void TalkModeController::stopSpeaking(TalkStopReason reason)
{
    if (m_deps.runtime)
        runDetached(m_deps.runtime->stopSpeaking(reason), QStringLiteral("Talk mode: stop speaking"));
}

void TalkModeController::exitTalkMode()
{
    if (m_deps.setTalkEnabled)
        runDetached(m_deps.setTalkEnabled(false), QStringLiteral("Talk mode: set talk enabled"));
}

void TalkModeController::report(const QString &phase)
{
    if (!m_deps.reportTalkMode)
        return;
    const bool enabled = m_deps.talkEnabled && m_deps.talkEnabled();
    runDetached(m_deps.reportTalkMode(enabled, phase), QStringLiteral("Talk mode: report talk mode"));
}

} // namespace vantrel
