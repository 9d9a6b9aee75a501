#include "TalkOverlayController.h"

#include <QPointer>

#include <algorithm>

namespace vantrel {

TalkOverlayController::TalkOverlayController(QObject *parent)
    : QObject(parent)
    , m_logger(Logger::make(QStringLiteral("talk.overlay")))
{
}

void TalkOverlayController::present()
{
    if (!m_surface && m_surfaceFactory)
        m_surface = m_surfaceFactory();
    ++m_presentCount;
    const bool wasVisible = m_model.isVisible;
    if (!wasVisible) {
        m_model.isVisible = true;
        Q_EMIT modelChanged();
    }
    if (m_surface)
        m_surface->present(!wasVisible);
}

void TalkOverlayController::dismiss()
{
    if (!m_surface) {
        if (m_model.isVisible) {
            m_model.isVisible = false;
            Q_EMIT modelChanged();
        }
        return;
    }
    const quint64 presentsAtStart = m_presentCount;
    QPointer<TalkOverlayController> self(this);
    m_surface->dismiss([self, presentsAtStart] {
        // A present() during the animation keeps the panel.
        if (!self || self->m_presentCount != presentsAtStart)
            return;
        if (self->m_model.isVisible) {
            self->m_model.isVisible = false;
            Q_EMIT self->modelChanged();
        }
    });
}

void TalkOverlayController::updatePhase(TalkModePhase phase)
{
    if (phase == m_model.phase)
        return;
    m_logger.info(QStringLiteral("talk overlay phase=") + talkModePhaseName(phase));
    m_model.phase = phase;
    Q_EMIT modelChanged();
}

void TalkOverlayController::updatePaused(bool paused)
{
    if (paused == m_model.isPaused)
        return;
    m_logger.info(QStringLiteral("talk overlay paused=") + (paused ? QStringLiteral("true") : QStringLiteral("false")));
    m_model.isPaused = paused;
    Q_EMIT modelChanged();
}

void TalkOverlayController::updateLevel(double level)
{
    if (!m_model.isVisible)
        return;
    const double clamped = std::clamp(level, 0.0, 1.0);
    if (clamped == m_model.level)
        return;
    m_model.level = clamped;
    Q_EMIT modelChanged();
}

void TalkOverlayController::updateNotice(const QString &notice)
{
    if (notice == m_model.notice)
        return;
    m_model.notice = notice;
    Q_EMIT modelChanged();
}

} // namespace vantrel
