// Talk mode's listening: the recognition run, the microphone and its level.
#include "TalkSpeechInput.h"

#include "Vantrel/Platform/SpeechLocale.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace vantrel {

TalkSpeechInput::TalkSpeechInput(TalkModeDependencies &deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
    , m_logger(Logger::make(QStringLiteral("talk.runtime")))
{
}

TalkSpeechInput::~TalkSpeechInput()
{
    m_deps.clock->cancel(m_rmsTimer);
    if (m_recognizer && m_runId)
        m_recognizer->cancelRun(m_runId);
    if (m_capture)
        m_capture->stop();
}

bool TalkSpeechInput::startRecognition()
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
                Q_EMIT recognized({ result.text, hasConfidentSegment(result.segments), result.isFinal, std::nullopt,
                    m_recognitionGeneration });
            };
            connect(m_recognizer.get(), &SpeechRecognizer::partialResult, this, onResult);
            connect(m_recognizer.get(), &SpeechRecognizer::finalResult, this, onResult);
            connect(m_recognizer.get(), &SpeechRecognizer::runFailed, this,
                [this](quint64 runId, const SpeechRecognitionError &error) {
                    if (runId == 0 || runId != m_runId)
                        return;
                    Q_EMIT recognized({ std::nullopt, false, false, error.message, m_recognitionGeneration });
                });
        }
    }
    // The words the voice settings use for the same faults.
    const QString noInput = QStringLiteral("Talk Mode can't listen: no usable audio input device available.");
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        m_logger.error(QStringLiteral("talk recognizer unavailable"));
        Q_EMIT problemFound(QStringLiteral("Talk Mode can't listen: no speech recognition model for %1 is installed.")
                                .arg(SpeechLocale::displayName(SpeechLocale::resolve(locale))));
        return false;
    }
    const auto device = m_deps.defaultInputDeviceUID ? m_deps.defaultInputDeviceUID() : std::nullopt;
    if (!device || !m_deps.aliveInputDeviceUIDs || !m_deps.aliveInputDeviceUIDs().contains(*device)) {
        m_logger.error(QStringLiteral("talk mode: no usable audio input device"));
        Q_EMIT problemFound(noInput);
        return false;
    }
    m_inputDeviceUID = device;
    m_capture = m_deps.makeCaptureSource ? m_deps.makeCaptureSource() : nullptr;
    if (!m_capture) {
        m_logger.error(QStringLiteral("talk mode: no usable audio input device"));
        Q_EMIT problemFound(noInput);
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
        Q_EMIT problemFound(QStringLiteral("Talk Mode stopped listening: ") + reason);
        stopRecognition();
        Q_EMIT inputStopped();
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
        Q_EMIT problemFound(error.isEmpty() ? noInput : QStringLiteral("Talk Mode can't listen: ") + error);
        stopRecognition();
        return false;
    }
    Q_EMIT problemFound(QString());
    m_haveRMS = false;
    scheduleRmsTick();
    return true;
}

void TalkSpeechInput::stopRecognition()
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

void TalkSpeechInput::scheduleRmsTick()
{
    m_deps.clock->cancel(m_rmsTimer);
    m_rmsTimer = m_deps.clock->after(rmsTickSeconds, this, [this] {
        m_rmsTimer = 0;
        if (!m_runId)
            return;
        if (m_haveRMS)
            Q_EMIT levelMeasured(m_latestRMS);
        scheduleRmsTick();
    });
}

// The recognizer gets the audio from shortly before speech energy (the same threshold as the
// level and the silence window use) until the room has been quiet for a while; quiet audio is
// held back, the last moments of it kept for when speech starts. Word times then count from
// the audio the recognizer heard, which talk mode does not use.
void TalkSpeechInput::feedRecognizer(const QByteArray &pcm, double rms)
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

bool TalkSpeechInput::hasConfidentSegment(const QList<SpeechWordSegment> &segments)
{
    return std::any_of(segments.begin(), segments.end(),
        [](const SpeechWordSegment &segment) { return segment.confidence > confidenceThreshold; });
}

std::optional<double> TalkSpeechInput::rmsLevel(const QByteArray &pcm)
{
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0)
        return std::nullopt;
    double sum = 0;
    const auto *data = reinterpret_cast<const uchar *>(pcm.constData());
    for (qsizetype i = 0; i < samples; ++i) {
        const double value = double(qFromLittleEndian<qint16>(data + i * 2)) / 32768.0;
        sum += value * value;
    }
    return std::sqrt(sum / double(samples));
}

double TalkSpeechInput::trackNoiseFloor(double rms)
{
    const double alpha = rms < m_noiseFloorRMS ? 0.08 : 0.01;
    m_noiseFloorRMS = std::max(1e-7, m_noiseFloorRMS + (rms - m_noiseFloorRMS) * alpha);
    return std::max(m_noiseFloorRMS * speechBoostFactor, minSpeechRMS);
}

} // namespace vantrel
