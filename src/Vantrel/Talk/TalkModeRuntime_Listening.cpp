// Talk mode's listening: the recognition run, the microphone and its level, input changes and barge-in.
#include "TalkModeRuntime.h"
#include "TalkModeRuntimeText.h"

#include "VantrelKit/Async/Detached.h"

#include "Vantrel/Platform/SpeechLocale.h"

#include <QPointer>

#include <algorithm>

namespace vantrel {

// ---- recognition ----

bool TalkModeRuntime::startRecognition()
{
    stopRecognition();
    ++m_recognitionGeneration;
    const QString locale = m_deps.localeID ? m_deps.localeID() : QString();
    if (!m_recognizer || m_recognizerLocale != locale) {
        m_recognizer.reset();
        if (m_deps.makeRecognizer)
            m_recognizer = m_deps.makeRecognizer(locale);
        m_recognizerLocale = locale;
        if (m_recognizer) {
            auto onResult = [this](const SpeechRecognitionResult &result) {
                if (result.runId == 0 || result.runId != m_runId)
                    return;
                handleRecognition({ result.text, hasConfidentSegment(result.segments), result.isFinal, std::nullopt,
                    m_recognitionGeneration });
            };
            connect(m_recognizer.get(), &SpeechRecognizer::partialResult, this, onResult);
            connect(m_recognizer.get(), &SpeechRecognizer::finalResult, this, onResult);
            connect(m_recognizer.get(), &SpeechRecognizer::runFailed, this,
                [this](quint64 runId, const SpeechRecognitionError &error) {
                    if (runId == 0 || runId != m_runId)
                        return;
                    handleRecognition({ std::nullopt, false, false, error.message, m_recognitionGeneration });
                });
        }
    }
    // The words the voice settings use for the same faults.
    const QString noInput = noInputDeviceProblem();
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        m_logger.error(QStringLiteral("talk recognizer unavailable"));
        setProblem(QStringLiteral("Talk Mode can't listen: no speech recognition model for %1 is installed.")
                       .arg(SpeechLocale::displayName(SpeechLocale::resolve(locale))));
        return false;
    }
    const auto device = m_deps.defaultInputDeviceUID ? m_deps.defaultInputDeviceUID() : std::nullopt;
    if (!device || !m_deps.aliveInputDeviceUIDs || !m_deps.aliveInputDeviceUIDs().contains(*device)) {
        m_logger.error(QStringLiteral("talk mode: no usable audio input device"));
        setProblem(noInput);
        return false;
    }
    m_inputDeviceUID = device;
    m_capture = m_deps.makeCaptureSource ? m_deps.makeCaptureSource() : nullptr;
    if (!m_capture) {
        m_logger.error(QStringLiteral("talk mode: no usable audio input device"));
        setProblem(noInput);
        return false;
    }
    connect(m_capture.get(), &AudioCaptureSource::audioAvailable, this, [this](const QByteArray &pcm) {
        if (!m_runId || !m_recognizer)
            return;
        const auto rms = rmsLevel(pcm);
        if (rms) {
            m_latestRMS = *rms;
            m_haveRMS = true;
        }
        feedRecognizer(pcm, rms.value_or(0));
    });
    connect(m_capture.get(), &AudioCaptureSource::interrupted, this, [this](const QString &reason) {
        m_logger.error(QStringLiteral("talk audio input stopped: ") + reason);
        setProblem(QStringLiteral("Talk Mode stopped listening: ") + reason);
        stopRecognition();
        if (m_phase == TalkModePhase::listening)
            setPhase(TalkModePhase::idle);
    });
    SpeechRunOptions options;
    options.reportPartialResults = true;
    options.silenceLimitFrames = 0;
    m_heldAudio.clear();
    m_feedingRecognizer = false;
    m_runId = m_recognizer->startRun(options);
    QString error;
    if (!m_capture->start(&error)) {
        m_logger.error(QStringLiteral("talk audio engine start failed: ") + error);
        setProblem(error.isEmpty() ? noInput : QStringLiteral("Talk Mode can't listen: ") + error);
        stopRecognition();
        return false;
    }
    setProblem(QString());
    m_haveRMS = false;
    scheduleRmsTick();
    return true;
}

void TalkModeRuntime::stopRecognition()
{
    ++m_recognitionGeneration;
    if (m_recognizer && m_runId)
        m_recognizer->cancelRun(m_runId);
    m_runId = 0;
    if (m_capture) {
        m_capture->disconnect(this);
        m_capture->stop();
        m_capture.release()->deleteLater();
    }
    m_deps.clock->cancel(m_rmsTimer);
    m_rmsTimer = 0;
}

void TalkModeRuntime::scheduleRmsTick()
{
    m_deps.clock->cancel(m_rmsTimer);
    m_rmsTimer = m_deps.clock->after(rmsTickSeconds, this, [this] {
        m_rmsTimer = 0;
        if (!m_runId)
            return;
        if (m_haveRMS)
            noteAudioLevel(m_latestRMS);
        scheduleRmsTick();
    });
}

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
    if (usable && isRecognizing() && m_inputDeviceUID == device)
        return;
    m_logger.info(QStringLiteral("talk input changed device=") + device.value_or(QStringLiteral("none")));
    if (!startRecognition()) {
        if (m_phase != TalkModePhase::idle)
            setPhase(TalkModePhase::idle);
        return;
    }
    startListening();
}

// The recognizer gets the audio from shortly before speech energy (the same threshold as the
// level and the silence window use) until the room has been quiet for a while; quiet audio is
// held back, the last moments of it kept for when speech starts. Word times then count from
// the audio the recognizer heard, which talk mode does not use.
void TalkModeRuntime::feedRecognizer(const QByteArray &pcm, double rms)
{
    const quint64 runId = m_runId;
    const double now = m_deps.clock->now();
    if (rms >= std::max(m_noiseFloorRMS * speechBoostFactor, minSpeechRMS)) {
        m_recognizerEnergyAt = now;
        if (!m_feedingRecognizer) {
            m_feedingRecognizer = true;
            const QByteArray held = std::exchange(m_heldAudio, {});
            if (!held.isEmpty())
                m_recognizer->appendAudio(runId, held);
            // A result handled while the held audio was decoded may have ended this run.
            if (runId != m_runId || !m_recognizer)
                return;
        }
    } else if (m_feedingRecognizer && now - m_recognizerEnergyAt > recognizerQuietSeconds) {
        m_feedingRecognizer = false;
    }
    if (m_feedingRecognizer) {
        m_recognizer->appendAudio(runId, pcm);
        return;
    }
    m_heldAudio += pcm;
    const qsizetype keep = qsizetype(recognizerPreRollSeconds * SpeechRecognizer::sampleRate) * 2;
    if (m_heldAudio.size() > keep)
        m_heldAudio.remove(0, m_heldAudio.size() - keep);
}

void TalkModeRuntime::noteAudioLevel(double rms)
{
    if (m_phase != TalkModePhase::listening && m_phase != TalkModePhase::speaking)
        return;
    const double alpha = rms < m_noiseFloorRMS ? 0.08 : 0.01;
    m_noiseFloorRMS = std::max(1e-7, m_noiseFloorRMS + (rms - m_noiseFloorRMS) * alpha);
    const double threshold = std::max(m_noiseFloorRMS * speechBoostFactor, minSpeechRMS);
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
    if (update.generation != m_recognitionGeneration || m_isPaused)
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
    if (m_lastSpokenText && !m_lastSpokenText->isEmpty() && m_lastSpokenText->toLower().contains(trimmed.toLower()))
        return false;
    if (m_lastSpeechEnergyAt && m_deps.clock->now() - *m_lastSpeechEnergyAt > bargeInEnergyWindow)
        return false;
    return hasConfidence;
}

} // namespace vantrel
