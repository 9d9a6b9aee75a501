#include "VoiceWakeTester.h"

#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Platform/SpeechLocale.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/VoiceWake/VoiceWakeRuntime.h"
#include "Vantrel/VoiceWake/VoiceWakeTextUtils.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QLocale>
#include <QPointer>

namespace vantrel {

VoiceWakeTester::Dependencies VoiceWakeTester::live()
{
    const VoiceWakeRuntime::Dependencies wake = VoiceWakeRuntime::live();
    Dependencies deps;
    deps.makeRecognizer = wake.makeRecognizer;
    deps.makeCaptureSource = wake.makeCaptureSource;
    deps.ensurePermissions = []() -> QCoro::Task<bool> {
        PermissionManager *permissions = SharedInstance<PermissionManager>::current();
        if (!permissions)
            co_return false;
        const bool granted = co_await permissions->ensureVoiceWakePermissions(true);
        co_return granted;
    };
    deps.defaultInputDeviceUID = wake.defaultInputDeviceUID;
    deps.aliveInputDeviceUIDs = wake.aliveInputDeviceUIDs;
    deps.defaultInputDeviceSummary = wake.defaultInputDeviceSummary;
    deps.earsOn = [] {
        if (auto *state = SharedInstance<AppState>::current())
            state->triggerVoiceEars();
    };
    deps.earsOff = [] {
        if (auto *state = SharedInstance<AppState>::current())
            state->stopVoiceEars();
    };
    deps.clock = VoiceWakeClock::system();
    return deps;
}

VoiceWakeTester::VoiceWakeTester(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("voicewake.test")))
{
    if (!m_deps.clock)
        m_deps.clock = VoiceWakeClock::system();
}

VoiceWakeTester::~VoiceWakeTester()
{
    stop();
}

std::optional<QString> VoiceWakeTester::immediateDetection(
    const QString &transcript, const QList<WakeWordSegment> &segments, bool isFinal, const QStringList &triggers)
{
    if (const auto match = WakeWordGate::match(segments, WakeWordGateConfig { triggers, 0.45, 1 });
        match && !match->command.isEmpty())
        return match->command;
    if (!isFinal)
        return std::nullopt;
    // The end of the run is the pause.
    return detectionAfterPause(transcript, triggers);
}

std::optional<QString> VoiceWakeTester::detectionAfterPause(const QString &transcript, const QStringList &triggers)
{
    if (transcript.isEmpty() || VoiceWakeTextUtils::normalizeToken(transcript).isEmpty()
        || !WakeWordGate::matchesTextOnly(transcript, triggers))
        return std::nullopt;
    const QString command = VoiceWakeTextUtils::plainCommandText(transcript, triggers);
    if (!command.isEmpty())
        return command;
    if (!VoiceWakeTextUtils::startsWithTrigger(transcript, triggers))
        return std::nullopt;
    return VoiceWakeTextUtils::triggerOnlyText(transcript, triggers, &WakeWordGate::stripWake);
}

QCoro::Task<std::optional<QString>> VoiceWakeTester::start(
    QStringList triggers, std::optional<QString> micID, std::optional<QString> localeID, OnUpdate onUpdate)
{
    if (isRunning())
        co_return std::nullopt;
    ++m_generation;
    m_isStopping = false;
    m_isFinalizing = false;
    m_holdingAfterDetect = false;
    m_lastTranscript.reset();
    m_lastTranscriptAt.reset();
    if (m_silenceTimer)
        m_deps.clock->cancel(m_silenceTimer);
    m_silenceTimer = 0;
    m_triggers = triggers;
    m_onUpdate = std::move(onUpdate);

    const QString locale = SpeechLocale::resolve(localeID.value_or(QString()));
    if (!m_recognizer || m_recognizerLocale != locale) {
        m_recognizer = m_deps.makeRecognizer ? m_deps.makeRecognizer(locale) : nullptr;
        m_recognizerLocale = locale;
    }
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        m_recognizer.reset();
        co_return QStringLiteral("Speech recognition unavailable");
    }

    m_starting = true;
    bool granted = true;
    if (m_deps.ensurePermissions) {
        QCoro::Task<bool> check = m_deps.ensurePermissions();
        granted = co_await std::move(check);
    }
    if (!m_starting)
        co_return std::nullopt; // stopped while asking
    m_starting = false;
    if (!granted)
        co_return QStringLiteral("Microphone or speech permission denied");

    const QString summary = m_deps.defaultInputDeviceSummary ? m_deps.defaultInputDeviceSummary() : QString();
    m_logger.info(QStringLiteral("voicewake test input preferred=%1 %2")
                      .arg(micID && !micID->isEmpty() ? *micID : QStringLiteral("system-default"), summary));
    const std::optional<QString> uid = m_deps.defaultInputDeviceUID ? m_deps.defaultInputDeviceUID() : std::nullopt;
    const QSet<QString> alive = m_deps.aliveInputDeviceUIDs ? m_deps.aliveInputDeviceUIDs() : QSet<QString> {};
    if (!uid || !alive.contains(*uid))
        co_return QStringLiteral("No usable audio input device available");
    m_capture = m_deps.makeCaptureSource ? m_deps.makeCaptureSource() : nullptr;
    const AudioCaptureSource::DeviceFormat format
        = m_capture ? m_capture->deviceFormat() : AudioCaptureSource::DeviceFormat {};
    if (format.channelCount <= 0 || !(format.sampleRate > 0)) {
        m_capture.reset();
        co_return QStringLiteral("No audio input available");
    }
    m_logger.info(QStringLiteral("voicewake test tap installed sampleRate=%1 channels=%2")
                      .arg(format.sampleRate)
                      .arg(format.channelCount));

    m_recognizer->disconnect(this);
    SpeechRunOptions options;
    options.phrases = m_deps.phrases;
    options.silenceLimitFrames = 0;
    options.reportPartialResults = true;
    const quint64 runId = m_recognizer->startRun(options);
    m_runId = runId;
    connect(m_recognizer.get(), &SpeechRecognizer::partialResult, this, &VoiceWakeTester::onResult);
    connect(m_recognizer.get(), &SpeechRecognizer::finalResult, this, &VoiceWakeTester::onResult);
    connect(m_recognizer.get(), &SpeechRecognizer::runFailed, this, &VoiceWakeTester::onRunFailed);
    SpeechRecognizer *recognizer = m_recognizer.get();
    connect(m_capture.get(), &AudioCaptureSource::audioAvailable, this,
        [recognizer, runId](const QByteArray &pcm) { recognizer->appendAudio(runId, pcm); });
    QString error;
    if (!m_capture->start(&error)) {
        stop();
        co_return error.isEmpty() ? QStringLiteral("No audio input available") : error;
    }
    m_logger.info(QStringLiteral("voicewake test started locale=%1").arg(m_recognizer->localeIdentifier()));
    report(VoiceWakeTestState::listening());
    co_return std::nullopt;
}

void VoiceWakeTester::onResult(const SpeechRecognitionResult &result)
{
    if (m_isStopping || result.runId != m_runId)
        return;
    const QList<WakeWordSegment> segments = WakeWordSpeechSegments::from(result.segments, result.text);
    if (!result.text.isEmpty()) {
        m_logger.debug(QStringLiteral("voicewake test transcript='%1' isFinal=%2")
                           .arg(result.text, result.isFinal ? QStringLiteral("true") : QStringLiteral("false")));
    }
    handleResult(immediateDetection(result.text, segments, result.isFinal, m_triggers), result.text, result.isFinal,
        std::nullopt);
}

void VoiceWakeTester::onRunFailed(quint64 runId, const SpeechRecognitionError &error)
{
    if (m_isStopping || runId != m_runId)
        return;
    handleResult(std::nullopt, QString(), false, error.message);
}

void VoiceWakeTester::handleResult(const std::optional<QString> &detection, const QString &text, bool isFinal,
    const std::optional<QString> &errorMessage)
{
    if (!text.isEmpty()) {
        m_lastTranscript = text;
        m_lastTranscriptAt = m_deps.clock->now();
    }
    if (m_holdingAfterDetect)
        return;
    if (detection) {
        completeDetection(*detection);
        return;
    }
    if (!text.isEmpty() && !isFinal)
        scheduleSilenceCheck();
    const bool finalizing = m_isFinalizing;
    if (errorMessage || isFinal) {
        // The run ends here; its last reports are posted after the stop.
        stop();
        if (finalizing)
            report(VoiceWakeTestState::finalizing());
        if (errorMessage)
            report(VoiceWakeTestState::failed(*errorMessage));
        else if (text.isEmpty())
            report(VoiceWakeTestState::failed(QStringLiteral("No speech detected")));
        else
            report(VoiceWakeTestState::failed(QStringLiteral("No trigger heard: “") + text + QStringLiteral("”")));
        return;
    }
    if (finalizing)
        report(VoiceWakeTestState::finalizing());
    report(text.isEmpty() ? VoiceWakeTestState::listening() : VoiceWakeTestState::hearing(text));
}

void VoiceWakeTester::scheduleSilenceCheck()
{
    if (m_silenceTimer)
        m_deps.clock->cancel(m_silenceTimer);
    const std::optional<double> takenAt = m_lastTranscriptAt;
    const std::optional<QString> takenText = m_lastTranscript;
    m_silenceTimer = m_deps.clock->after(silenceCheckDelay, this, [this, takenAt, takenText] {
        m_silenceTimer = 0;
        if (m_isStopping || m_holdingAfterDetect || !takenAt || !takenText)
            return;
        if (m_lastTranscriptAt != takenAt || m_lastTranscript != takenText)
            return;
        if (const std::optional<QString> detection = detectionAfterPause(*takenText, m_triggers))
            completeDetection(*detection);
    });
}

void VoiceWakeTester::completeDetection(const QString &text)
{
    m_holdingAfterDetect = true;
    m_logger.info(QStringLiteral("voice wake detected (test) (len=%1)").arg(text.size()));
    if (m_deps.earsOn)
        m_deps.earsOn();
    const OnUpdate onUpdate = m_onUpdate;
    stop();
    if (m_deps.earsOff)
        m_deps.earsOff();
    m_onUpdate = onUpdate;
    report(VoiceWakeTestState::detected(text));
}

void VoiceWakeTester::finalize(double timeout)
{
    if (!m_runId) {
        stop();
        return;
    }
    m_isFinalizing = true;
    if (m_capture)
        m_capture->stop();
    m_recognizer->finishRun(m_runId);
    if (m_finalizeTimer)
        m_deps.clock->cancel(m_finalizeTimer);
    m_finalizeTimer = m_deps.clock->after(std::max(0.0, timeout), this, [this] {
        m_finalizeTimer = 0;
        if (!m_isStopping)
            stop();
    });
}

void VoiceWakeTester::stop()
{
    ++m_generation;
    m_isStopping = true;
    m_starting = false;
    m_isFinalizing = false;
    if (m_recognizer && m_runId)
        m_recognizer->cancelRun(m_runId);
    m_runId = 0;
    if (m_capture) {
        m_capture->stop();
        m_capture->disconnect(this);
        m_capture.reset();
    }
    m_holdingAfterDetect = false;
    m_lastTranscript.reset();
    m_lastTranscriptAt.reset();
    for (VoiceWakeClock::TimerId *id : { &m_silenceTimer, &m_finalizeTimer }) {
        if (*id)
            m_deps.clock->cancel(*id);
        *id = 0;
    }
    m_triggers.clear();
}

void VoiceWakeTester::report(const VoiceWakeTestState &state)
{
    if (!m_onUpdate)
        return;
    // Posted, so a report never runs inside the tester's own handling; a report still queued
    // when the tester is stopped or started again is dropped.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, onUpdate = m_onUpdate, state, generation] {
            if (generation == m_generation)
                onUpdate(state);
        },
        Qt::QueuedConnection);
}

} // namespace vantrel
