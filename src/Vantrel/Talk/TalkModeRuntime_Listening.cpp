// Talk mode's listening rules: following the default input, the level, what a recognition
// update means in each phase, and barge-in.
#include "TalkModeRuntime.h"
#include "TalkModeRuntimeText.h"

#include "VantrelKit/Async/Detached.h"

#include <QPointer>

#include <algorithm>

namespace vantrel {

// ---- input devices ----

void TalkModeRuntime::watchInputDevices()
{
    if (m_inputWatch || !m_deps.watchInputDevices)
        return;
    QPointer<TalkModeRuntime> self(this);
    m_inputWatch = m_deps.watchInputDevices([self] {
        if (self)
            self->inputDevicesChanged();
    });
}

void TalkModeRuntime::inputDevicesChanged()
{
    // While a start is under way it picks the default input itself.
    if (!m_isEnabled || m_startedGeneration != m_lifecycleGeneration)
        return;
    const quint64 generation = m_lifecycleGeneration;
    m_deps.clock->cancel(m_inputChangeTimer);
    m_inputChangeTimer = m_deps.clock->after(inputChangeSettleSeconds, this, [this, generation] {
        m_inputChangeTimer = 0;
        followDefaultInput(generation);
    });
}

// Listening moves to the default input when that changed, and starts when a missing or failed
// input kept it from starting. A turn under way, or a pause, restarts listening when it ends.
void TalkModeRuntime::followDefaultInput(quint64 generation)
{
    if (!isCurrent(generation) || m_isPaused || m_turnRunning)
        return;
    if (m_phase != TalkModePhase::idle && m_phase != TalkModePhase::listening)
        return;
    const auto device = m_deps.defaultInputDeviceUID ? m_deps.defaultInputDeviceUID() : std::nullopt;
    const bool usable = device && m_deps.aliveInputDeviceUIDs && m_deps.aliveInputDeviceUIDs().contains(*device);
    if (usable && isRecognizing() && m_input.inputDeviceUID() == device)
        return;
    m_logger.info(QStringLiteral("talk input changed device=") + device.value_or(QStringLiteral("none")));
    if (!m_input.startRecognition()) {
        if (m_phase != TalkModePhase::idle)
            setPhase(TalkModePhase::idle);
        return;
    }
    startListening();
}

void TalkModeRuntime::noteAudioLevel(double rms)
{
    if (m_phase != TalkModePhase::listening && m_phase != TalkModePhase::speaking)
        return;
    const double threshold = m_input.trackNoiseFloor(rms);
    if (rms >= threshold) {
        const double now = m_deps.clock->now();
        m_lastHeard = now;
        m_lastSpeechEnergyAt = now;
    }
    if (m_phase == TalkModePhase::listening)
        reportLevel(std::clamp(rms / threshold, 0.0, 1.0));
}

void TalkModeRuntime::handleRecognition(const RecognitionUpdate &update)
{
    if (update.generation != m_input.recognitionGeneration() || m_isPaused)
        return;
    if (update.errorDescription)
        m_logger.debug(QStringLiteral("talk recognition error: ") + *update.errorDescription);
    if (!update.transcript)
        return;
    const QString trimmed = update.transcript->trimmed();
    switch (m_phase) {
    case TalkModePhase::listening:
        if (!trimmed.isEmpty()) {
            m_lastTranscript = trimmed;
            m_lastHeard = m_deps.clock->now();
        }
        if (update.isFinal)
            m_lastTranscript = trimmed;
        break;
    case TalkModePhase::speaking:
        if (m_interruptOnSpeech && shouldInterrupt(trimmed, update.hasConfidence)) {
            runDetached(stopSpeaking(TalkStopReason::speech), QStringLiteral("Talk mode: barge-in"));
            m_lastTranscript.clear();
            m_lastHeard.reset();
            startListening();
        }
        break;
    case TalkModePhase::idle:
    case TalkModePhase::thinking:
        break;
    }
}

bool TalkModeRuntime::shouldInterrupt(const QString &transcript, bool hasConfidence) const
{
    const QString trimmed = transcript.trimmed();
    if (trimmed.size() < 3)
        return false;
    const std::optional<QString> &spoken = m_output.lastSpokenText();
    if (spoken && !spoken->isEmpty() && spoken->toLower().contains(trimmed.toLower()))
        return false;
    if (m_lastSpeechEnergyAt && m_deps.clock->now() - *m_lastSpeechEnergyAt > bargeInEnergyWindow)
        return false;
    return hasConfidence;
}

// ---- barge-in ----

QCoro::Task<void> TalkModeRuntime::stopSpeaking(TalkStopReason reason)
{
    std::optional<double> interruptedAt = m_output.stopPlayback();
    if (m_phase != TalkModePhase::speaking)
        co_return;
    if (reason == TalkStopReason::speech && interruptedAt)
        m_lastInterruptedAtSeconds = interruptedAt;
    if (reason == TalkStopReason::manual)
        co_return;
    startListening();
}

void TalkModeRuntime::listenForBargeIn()
{
    m_input.startRecognition();
}

void TalkModeRuntime::inputStopped()
{
    if (m_phase == TalkModePhase::listening)
        setPhase(TalkModePhase::idle);
}

} // namespace vantrel
