#include "VoiceWakeRuntime.h"

#include "VantrelKit/Async/Detached.h"
#include "VoiceWakeChimePlayer.h"
#include "VoiceWakeTextUtils.h"

#include "Vantrel/Logging/DiagnosticsFileLog.h"
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/QtAudioCaptureSource.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/State/VoiceWakeTriggers.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "VantrelKit/Text/GraphemeText.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString joined(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QLatin1Char(' ') + b;
}

} // namespace

VoiceWakeRuntime::Settings VoiceWakeRuntime::settingsOf(const AppState &state)
{
    Settings settings;
    settings.enabled = state.plinderEnabled();
    settings.config.triggers = sanitizeVoiceWakeTriggers(state.plinderTriggerWords());
    settings.config.micID = nonEmpty(state.voiceWakeMicID());
    settings.config.localeID = nonEmpty(state.voiceWakeLocaleID());
    settings.config.triggerChime = state.voiceWakeTriggerChime();
    settings.config.sendChime = state.voiceWakeSendChime();
    return settings;
}

VoiceWakeRuntime::Dependencies VoiceWakeRuntime::live()
{
    Dependencies deps;
    // Supported when the recognizer's model is installed.
    deps.supported = [] { return QFileInfo::exists(PocketSphinxRecognizer::defaultModel().acousticModel); };
    deps.permissionsGranted = [] { return true; };
    deps.makeRecognizer = [](const QString &locale) -> std::unique_ptr<SpeechRecognizer> {
        // No language chosen (or the C locale): the installed model.
        const bool unset = locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX");
        const auto model
            = unset ? PocketSphinxRecognizer::defaultModel() : PocketSphinxRecognizer::modelForLocale(locale);
        if (!model)
            return nullptr;
        return std::make_unique<PocketSphinxRecognizer>(*model);
    };
    deps.makeCaptureSource = [] { return std::make_unique<QtAudioCaptureSource>(); };
    deps.defaultInputDeviceUID = [] { return AudioInputDeviceObserver::defaultInputDeviceUID(); };
    deps.aliveInputDeviceUIDs = [] { return AudioInputDeviceObserver::aliveInputDeviceUIDs(); };
    deps.defaultInputDeviceSummary = [] { return AudioInputDeviceObserver::defaultInputDeviceSummary(); };
    deps.playChime
        = [](const VoiceWakeChime &chime, const QString &reason) { VoiceWakeChimePlayer::play(chime, reason); };
    deps.earsOn = [] {
        if (auto *state = SharedInstance<AppState>::current())
            state->triggerVoiceEars();
    };
    deps.earsOff = [] {
        if (auto *state = SharedInstance<AppState>::current())
            state->stopVoiceEars();
    };
    deps.forward = [](QString text) { return VoiceWakeForwarder::forward(std::move(text)); };
    deps.diagnostics = [](const QString &event, const std::map<QString, QString> &fields) {
        DiagnosticsFileLog::shared().log(QStringLiteral("voicewake.runtime"), event,
            fields.empty() ? std::nullopt : std::optional<DiagnosticsFileLog::Fields>(fields));
    };
    deps.clock = VoiceWakeClock::system();
    return deps;
}

VoiceWakeRuntime::VoiceWakeRuntime(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("voicewake.runtime")))
{
    if (!m_deps.clock)
        m_deps.clock = VoiceWakeClock::system();
}

VoiceWakeRuntime::~VoiceWakeRuntime()
{
    for (auto *id : { &m_restartTimer, &m_monitorTimer, &m_preDetectTimer, &m_triggerOnlyTimer })
        cancelTimer(*id);
    if (m_recognizer && m_runId)
        m_recognizer->cancelRun(m_runId);
    if (m_capture)
        m_capture->stop();
}

VoiceWakeRuntime *VoiceWakeRuntime::current()
{
    return SharedInstance<VoiceWakeRuntime>::current();
}

void VoiceWakeRuntime::cancelTimer(VoiceWakeClock::TimerId &id)
{
    if (id)
        m_deps.clock->cancel(id);
    id = 0;
}

void VoiceWakeRuntime::refresh(const Settings &settings)
{
    const bool supported = !m_deps.supported || m_deps.supported();
    if (!supported || !settings.enabled) {
        stop(true, true);
        return;
    }
    if (m_deps.permissionsGranted && !m_deps.permissionsGranted()) {
        m_logger.debug(QStringLiteral("voicewake runtime not starting: permissions missing"));
        stop(true, true);
        return;
    }
    if (m_isStarting)
        return;
    if (m_restartTimer && m_currentConfig == settings.config && m_runId == 0)
        return; // the pending restart brings it up
    cancelTimer(m_restartTimer);
    if (m_currentConfig == settings.config && m_runId != 0)
        return;
    stop(true, true);
    start(settings.config);
}

void VoiceWakeRuntime::pauseForPushToTalk()
{
    stop(false, true);
}

void VoiceWakeRuntime::applyPushToTalkCooldown()
{
    m_cooldownUntil = m_deps.clock->now() + debounceAfterSend;
}

void VoiceWakeRuntime::start(const RuntimeConfig &config)
{
    if (m_isStarting)
        return;
    m_isStarting = true;
    const bool started = startRun(config);
    m_isStarting = false;
    if (!started)
        return;
    m_logger.info(QStringLiteral("voicewake runtime input preferred=")
        + config.micID.value_or(QStringLiteral("system-default")) + QLatin1Char(' ')
        + (m_deps.defaultInputDeviceSummary ? m_deps.defaultInputDeviceSummary() : QString()));
    m_logger.info(QStringLiteral("voicewake runtime started"));
    if (m_deps.diagnostics)
        m_deps.diagnostics(QStringLiteral("started"),
            { { QStringLiteral("locale"), config.localeID.value_or(QString()) },
                { QStringLiteral("micID"), config.micID.value_or(QString()) } });
}

bool VoiceWakeRuntime::startRun(const RuntimeConfig &config)
{
    const QString locale = config.localeID.value_or(QString());
    if (!m_recognizer || m_recognizerLocale != locale) {
        m_recognizer.reset();
        if (m_deps.makeRecognizer)
            m_recognizer = m_deps.makeRecognizer(locale);
        m_recognizerLocale = locale;
        if (m_recognizer) {
            connect(m_recognizer.get(), &SpeechRecognizer::partialResult, this, &VoiceWakeRuntime::onResult);
            connect(m_recognizer.get(), &SpeechRecognizer::finalResult, this, &VoiceWakeRuntime::onResult);
            connect(m_recognizer.get(), &SpeechRecognizer::runFailed, this, &VoiceWakeRuntime::onRunFailed);
        }
    }
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        m_logger.error(QStringLiteral("voicewake runtime: speech recognizer unavailable"));
        return false;
    }
    // Trigger words the dictionary lacks get a pronunciation derived from their spelling.
    for (const QStringList &words : WakeWordGate::normalizeTriggers(config.triggers)) {
        for (const QString &word : words)
            m_recognizer->addWord(word);
    }

    QString failure;
    const auto defaultInput = m_deps.defaultInputDeviceUID ? m_deps.defaultInputDeviceUID() : std::nullopt;
    const QSet<QString> alive = m_deps.aliveInputDeviceUIDs ? m_deps.aliveInputDeviceUIDs() : QSet<QString> {};
    if (!defaultInput || !alive.contains(*defaultInput)) {
        failure = QStringLiteral("No usable audio input device available");
    } else {
        m_capture = m_deps.makeCaptureSource ? m_deps.makeCaptureSource() : nullptr;
        const auto format = m_capture ? m_capture->deviceFormat() : AudioCaptureSource::DeviceFormat {};
        if (format.channelCount <= 0 || format.sampleRate <= 0) {
            failure = QStringLiteral("No audio input available");
        } else {
            connect(m_capture.get(), &AudioCaptureSource::audioAvailable, this, &VoiceWakeRuntime::onAudio);
            connect(m_capture.get(), &AudioCaptureSource::interrupted, this, [this](const QString &reason) {
                m_logger.error(QStringLiteral("voicewake runtime audio input stopped: ") + reason);
                haltRecognitionPipeline();
                if (m_isCapturing)
                    finalizeCapture();
                else
                    scheduleRestart(restartDelay, false);
            });
            SpeechRunOptions options;
            options.phrases = m_deps.phrases;
            // Between commands only the triggers matter: spotting them costs a fraction of
            // decoding everything said in the room. A capture goes on with the open model.
            if (!m_isCapturing) {
                for (const QStringList &words : WakeWordGate::normalizeTriggers(config.triggers))
                    options.spottingPhrases << words.join(u' ');
            }
            options.silenceLimitFrames = m_deps.silenceLimitFrames;
            options.reportPartialResults = true;
            m_runId = m_recognizer->startRun(options);
            QString error;
            if (!m_capture->start(&error)) {
                failure = error.isEmpty() ? QStringLiteral("The audio input did not start") : error;
            }
        }
    }
    if (!failure.isEmpty()) {
        m_logger.error(QStringLiteral("voicewake runtime failed to start: ") + failure);
        stop(true, true);
        return false;
    }
    m_currentConfig = config;
    if (!m_isCapturing)
        m_lastHeard = m_deps.clock->now();
    return true;
}

void VoiceWakeRuntime::stop(bool dismissOverlay, bool cancelScheduledRestart)
{
    if (cancelScheduledRestart)
        cancelTimer(m_restartTimer);
    cancelTimer(m_monitorTimer);
    m_isCapturing = false;
    m_capturedTranscript.clear();
    m_captureCarry.clear();
    m_captureStartedAt.reset();
    m_triggerChimePlayed = false;
    m_lastTranscript.reset();
    m_lastTranscriptAt.reset();
    cancelDelayedChecks();
    haltRecognitionPipeline();
    m_currentConfig.reset();
    m_activeTriggerEndTime.reset();
    m_logger.debug(QStringLiteral("voicewake runtime stopped"));
    if (m_deps.diagnostics)
        m_deps.diagnostics(QStringLiteral("stopped"), {});
    const std::optional<QUuid> token = std::exchange(m_overlayToken, std::nullopt);
    if (dismissOverlay && m_sessionHooks.dismiss)
        m_sessionHooks.dismiss(token);
    Q_EMIT stopped(dismissOverlay);
}

void VoiceWakeRuntime::haltRecognitionPipeline()
{
    if (m_recognizer && m_runId)
        m_recognizer->cancelRun(m_runId);
    m_runId = 0;
    if (m_capture) {
        m_capture->disconnect(this);
        m_capture->stop();
        // It may be the sender of the signal being handled.
        m_capture.release()->deleteLater();
    }
}

void VoiceWakeRuntime::scheduleRestart(double delay, bool afterCapture)
{
    cancelTimer(m_restartTimer);
    m_restartTimer = m_deps.clock->after(delay, this, [this, afterCapture] {
        m_restartTimer = 0;
        restartRecognizer(afterCapture);
    });
}

void VoiceWakeRuntime::restartRecognizer(bool afterCapture)
{
    const auto config = m_currentConfig;
    if (!config)
        return;
    if (afterCapture) {
        if (m_isCapturing)
            return;
        stop(false, false);
        start(*config);
        return;
    }
    // A run that ended by itself: a fresh run takes over. A capture goes on listening for the
    // rest of its command (what was heard so far stays in front of it); while listening, the
    // pending trigger checks keep their premise, since the new run has heard nothing yet.
    if (m_isCapturing) {
        m_captureCarry = m_capturedTranscript;
        m_activeTriggerEndTime.reset();
    }
    haltRecognitionPipeline();
    if (startRun(*config))
        m_logger.debug(QStringLiteral("voicewake runtime recognition restarted"));
}

void VoiceWakeRuntime::onAudio(const QByteArray &pcm)
{
    if (m_recognizer && m_runId)
        m_recognizer->appendAudio(m_runId, pcm);
    if (const auto rms = rmsLevel(pcm))
        noteAudioLevel(*rms);
}

std::optional<double> VoiceWakeRuntime::rmsLevel(const QByteArray &pcm)
{
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0)
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(pcm.constData());
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const double v = qFromLittleEndian<qint16>(data + 2 * i) / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / double(samples));
}

void VoiceWakeRuntime::onRunFailed(quint64 runId, const SpeechRecognitionError &error)
{
    if (runId != m_runId || runId == 0)
        return;
    m_logger.debug(QStringLiteral("voicewake recognition error: ") + error.message);
    // The run is over; listening goes on in a fresh one.
    m_runId = 0;
    if (m_currentConfig)
        scheduleRestart(restartDelay, false);
}

void VoiceWakeRuntime::onResult(const SpeechRecognitionResult &result)
{
    if (result.runId != m_runId || result.runId == 0 || !m_currentConfig)
        return;
    const RuntimeConfig config = *m_currentConfig;
    const auto segments = WakeWordSpeechSegments::from(result.segments, result.text);
    if (result.isFinal) {
        // The run ended by itself; a new one starts shortly unless a capture restarts it anyway.
        m_runId = 0;
    }
    handleRecognition(result.text, segments, result.isFinal, false, config);
    if (result.isFinal && m_runId == 0 && m_currentConfig && !m_restartTimer)
        scheduleRestart(restartDelay, false);
}

void VoiceWakeRuntime::handleRecognition(const QString &transcript, const QList<WakeWordSegment> &segments,
    bool isFinal, bool hasError, const RuntimeConfig &config)
{
    const double now = m_deps.clock->now();
    if (!transcript.isEmpty()) {
        m_lastHeard = now;
        if (!m_isCapturing) {
            m_lastTranscript = transcript;
            m_lastTranscriptAt = now;
        }
    }
    if (m_isCapturing && !transcript.isEmpty())
        updateCapture(transcript, segments, isFinal, config);
    if (!m_isCapturing)
        detect(transcript, segments, isFinal, hasError, config, now);
}

bool VoiceWakeRuntime::cooldownAllows(double now) const
{
    return !m_cooldownUntil || now >= *m_cooldownUntil;
}

bool VoiceWakeRuntime::isTriggerOnly(const QString &transcript, const QStringList &triggers) const
{
    return WakeWordGate::matchesTextOnly(transcript, triggers)
        && VoiceWakeTextUtils::startsWithTrigger(transcript, triggers)
        && VoiceWakeTextUtils::plainCommandText(transcript, triggers).isEmpty();
}

void VoiceWakeRuntime::detect(const QString &transcript, const QList<WakeWordSegment> &segments, bool isFinal,
    bool hasError, const RuntimeConfig &config, double now)
{
    const WakeWordGateConfig gate { config.triggers, 0.45, 1 };
    if (const auto match = WakeWordGate::match(segments, gate)) {
        maybeLogRecognition(transcript, segments, config.triggers, isFinal, match, false, false);
        if (!cooldownAllows(now))
            return;
        m_logger.info(QStringLiteral("voicewake runtime detected len=%1").arg(GraphemeText::count(match->command)));
        beginCapture(match->command, match->triggerEndTime, config);
        return;
    }
    if (!transcript.isEmpty() && isFinal && !VoiceWakeTextUtils::normalizeToken(transcript).isEmpty()
        && WakeWordGate::matchesTextOnly(transcript, config.triggers)) {
        const QString command = VoiceWakeTextUtils::plainCommandText(transcript, config.triggers);
        if (!command.isEmpty()) {
            maybeLogRecognition(
                transcript, segments, config.triggers, isFinal, WakeWordGateMatch { 0, 0, command }, true, false);
            if (!cooldownAllows(now))
                return;
            m_logger.info(QStringLiteral("voicewake runtime detected (text-only fallback) len=%1")
                              .arg(GraphemeText::count(command)));
            beginCapture(command, 0.0, config);
            return;
        }
    }
    maybeLogRecognition(transcript, segments, config.triggers, isFinal, std::nullopt, false, false);
    if (hasError || transcript.isEmpty())
        return;
    if (isTriggerOnly(transcript, config.triggers)) {
        cancelTimer(m_preDetectTimer);
        scheduleDelayedCheck(true, config);
    } else {
        cancelTimer(m_triggerOnlyTimer);
        scheduleDelayedCheck(false, config);
    }
}

void VoiceWakeRuntime::scheduleDelayedCheck(bool triggerOnly, const RuntimeConfig &config)
{
    VoiceWakeClock::TimerId &slot = triggerOnly ? m_triggerOnlyTimer : m_preDetectTimer;
    cancelTimer(slot);
    const auto lastSeenAt = m_lastTranscriptAt;
    const auto lastText = m_lastTranscript;
    slot = m_deps.clock->after(triggerOnly ? triggerPauseWindow : preDetectSilenceWindow, this,
        [this, triggerOnly, lastSeenAt, lastText, config] {
            (triggerOnly ? m_triggerOnlyTimer : m_preDetectTimer) = 0;
            delayedCheck(triggerOnly, lastSeenAt, lastText, config);
        });
}

void VoiceWakeRuntime::delayedCheck(
    bool triggerOnly, std::optional<double> lastSeenAt, std::optional<QString> lastText, const RuntimeConfig &config)
{
    if (m_isCapturing || !lastSeenAt || !lastText)
        return;
    if (m_lastTranscriptAt != lastSeenAt || m_lastTranscript != lastText)
        return; // newer text arrived meanwhile
    const double now = m_deps.clock->now();
    if (triggerOnly) {
        if (!isTriggerOnly(*lastText, config.triggers) || !cooldownAllows(now))
            return;
        m_logger.info(QStringLiteral("voicewake runtime detected (trigger-only pause)"));
        beginCapture(QString(), std::nullopt, config);
        return;
    }
    if (lastText->isEmpty() || VoiceWakeTextUtils::normalizeToken(*lastText).isEmpty()
        || !WakeWordGate::matchesTextOnly(*lastText, config.triggers))
        return;
    const QString command = VoiceWakeTextUtils::plainCommandText(*lastText, config.triggers);
    if (GraphemeText::count(command) < 1 || !cooldownAllows(now))
        return;
    m_logger.info(
        QStringLiteral("voicewake runtime detected (silence fallback) len=%1").arg(GraphemeText::count(command)));
    beginCapture(command, 0.0, config);
}

void VoiceWakeRuntime::cancelDelayedChecks()
{
    cancelTimer(m_preDetectTimer);
    cancelTimer(m_triggerOnlyTimer);
}

QString VoiceWakeRuntime::matchSummary(const std::optional<WakeWordGateMatch> &match)
{
    if (!match)
        return QStringLiteral("match=false");
    return QStringLiteral("match=true gap=%1s cmdLen=%2")
        .arg(match->postGap, 0, 'f', 2)
        .arg(GraphemeText::count(match->command));
}

void VoiceWakeRuntime::maybeLogRecognition(const QString &transcript, const QList<WakeWordSegment> &segments,
    const QStringList &triggers, bool isFinal, const std::optional<WakeWordGateMatch> &match, bool usedFallback,
    bool capturing)
{
    // Transcripts are private: only a debug log carries them.
    if (transcript.isEmpty() || !m_logger.isEnabled(LogLevel::debug))
        return;
    const double now = m_deps.clock->now();
    if (m_lastLoggedText == transcript && !isFinal && m_lastLoggedAt && now - *m_lastLoggedAt < 0.25)
        return;
    m_lastLoggedText = transcript;
    m_lastLoggedAt = now;
    const auto timed = std::count_if(
        segments.cbegin(), segments.cend(), [](const WakeWordSegment &s) { return s.start > 0 || s.duration > 0; });
    QStringList parts;
    for (const WakeWordSegment &s : segments)
        parts << QStringLiteral("%1@%2-%3").arg(s.text).arg(s.start, 0, 'f', 2).arg(s.end(), 0, 'f', 2);
    m_logger.debug(QStringLiteral("voicewake runtime transcript='") + transcript + QStringLiteral("' textOnly=")
        + flag(WakeWordGate::matchesTextOnly(transcript, triggers)) + QStringLiteral(" isFinal=") + flag(isFinal)
        + QStringLiteral(" timing=%1/%2 capturing=").arg(timed).arg(segments.size()) + flag(capturing)
        + QStringLiteral(" fallback=") + flag(usedFallback) + QLatin1Char(' ') + matchSummary(match)
        + QStringLiteral(" segments=[") + parts.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

void VoiceWakeRuntime::beginCapture(
    const QString &command, std::optional<double> triggerEndTime, const RuntimeConfig &config)
{
    m_isCapturing = true;
    if (m_deps.diagnostics)
        m_deps.diagnostics(QStringLiteral("beginCapture"), {});
    m_capturedTranscript = command;
    m_captureCarry.clear();
    m_committedTranscript.clear();
    m_volatileTranscript = command;
    m_captureStartedAt = m_deps.clock->now();
    m_cooldownUntil.reset();
    m_heardBeyondTrigger = !command.isEmpty();
    m_triggerChimePlayed = false;
    m_activeTriggerEndTime = triggerEndTime;
    cancelDelayedChecks();
    if (config.triggerChime.kind != VoiceWakeChime::Kind::none) {
        m_triggerChimePlayed = true;
        if (m_deps.playChime)
            m_deps.playChime(config.triggerChime, QStringLiteral("voicewake.trigger"));
    }
    Q_EMIT captureStarted(m_committedTranscript + m_volatileTranscript);
    m_overlayToken.reset();
    if (m_sessionHooks.start) {
        m_overlayToken = m_sessionHooks.start(m_committedTranscript + m_volatileTranscript,
            VoiceOverlayText::makeAttributed(m_committedTranscript, m_volatileTranscript, false));
    }
    if (m_deps.earsOn)
        m_deps.earsOn();
    cancelTimer(m_monitorTimer);
    monitorCapture();
}

void VoiceWakeRuntime::updateCapture(
    const QString &transcript, const QList<WakeWordSegment> &segments, bool isFinal, const RuntimeConfig &config)
{
    maybeLogRecognition(transcript, segments, config.triggers, isFinal, std::nullopt, false, true);
    QString command;
    if (m_activeTriggerEndTime) {
        command = WakeWordGate::commandText(segments, *m_activeTriggerEndTime);
        if (command.isEmpty())
            command = VoiceWakeTextUtils::plainCommandText(transcript, config.triggers);
    } else {
        command = VoiceWakeTextUtils::plainCommandText(transcript, config.triggers);
    }
    command = joined(m_captureCarry, command);
    m_capturedTranscript = command;
    if (!m_heardBeyondTrigger && !command.isEmpty())
        m_heardBeyondTrigger = true;
    if (isFinal) {
        m_committedTranscript = command;
        m_volatileTranscript.clear();
    } else {
        m_volatileTranscript
            = command.startsWith(m_committedTranscript) ? command.mid(m_committedTranscript.size()) : command;
    }
    Q_EMIT captureTextChanged(m_committedTranscript, m_volatileTranscript, isFinal);
    if (m_overlayToken && m_sessionHooks.updatePartial) {
        m_sessionHooks.updatePartial(*m_overlayToken, m_committedTranscript + m_volatileTranscript,
            VoiceOverlayText::makeAttributed(m_committedTranscript, m_volatileTranscript, isFinal));
    }
}

void VoiceWakeRuntime::noteAudioLevel(double rms)
{
    if (!m_isCapturing)
        return;
    double floor = m_noiseFloorRMS;
    floor += (rms - floor) * (rms < floor ? 0.08 : 0.01);
    floor = std::max(floor, 1e-7);
    m_noiseFloorRMS = floor;
    const double threshold = std::max(floor * speechBoostFactor, minSpeechRMS);
    if (m_heardBeyondTrigger && rms >= threshold)
        m_lastHeard = m_deps.clock->now();
    const double level = std::clamp(rms / threshold, 0.0, 1.0);
    Q_EMIT captureLevelChanged(level);
    if (m_overlayToken && m_sessionHooks.updateLevel)
        m_sessionHooks.updateLevel(*m_overlayToken, level);
}

void VoiceWakeRuntime::monitorCapture()
{
    m_monitorTimer = 0;
    if (!m_isCapturing)
        return;
    const double now = m_deps.clock->now();
    const double start = m_captureStartedAt.value_or(now);
    // Times add up in steps of the period: a nanosecond of rounding must not cost a period.
    constexpr double epsilon = 1e-9;
    if (now >= start + captureHardStop - epsilon) {
        finalizeCapture();
        return;
    }
    const double window = m_heardBeyondTrigger ? silenceWindow : triggerOnlySilenceWindow;
    if (m_lastHeard && now - *m_lastHeard >= window - epsilon) {
        finalizeCapture();
        return;
    }
    m_monitorTimer = m_deps.clock->after(monitorPeriod, this, [this] { monitorCapture(); });
}

void VoiceWakeRuntime::finalizeCapture()
{
    if (!m_isCapturing)
        return;
    m_isCapturing = false;
    m_cooldownUntil = m_deps.clock->now() + debounceAfterSend;
    cancelTimer(m_monitorTimer);
    const QString finalText = m_capturedTranscript.trimmed();
    if (m_deps.diagnostics)
        m_deps.diagnostics(
            QStringLiteral("finalizeCapture"), { { QStringLiteral("finalLen"), QString::number(finalText.size()) } });
    haltRecognitionPipeline();
    m_capturedTranscript.clear();
    m_captureCarry.clear();
    m_captureStartedAt.reset();
    m_lastHeard.reset();
    m_activeTriggerEndTime.reset();
    m_lastTranscript.reset();
    m_lastTranscriptAt.reset();
    m_heardBeyondTrigger = false;
    m_triggerChimePlayed = false;
    cancelDelayedChecks();
    if (m_deps.earsOff)
        m_deps.earsOff();
    Q_EMIT captureLevelChanged(0);
    if (m_overlayToken && m_sessionHooks.updateLevel)
        m_sessionHooks.updateLevel(*m_overlayToken, 0);
    Q_EMIT captureFinished(finalText);
    const VoiceWakeChime sendChime
        = finalText.isEmpty() || !m_currentConfig ? VoiceWakeChime::none() : m_currentConfig->sendChime;
    if (m_overlayToken && m_sessionHooks.finalize) {
        // The session shows the final text and sends it with the chime, or ends when it is empty.
        m_sessionHooks.finalize(*m_overlayToken, finalText, sendChime);
    } else if (!finalText.isEmpty()) {
        if (sendChime.kind != VoiceWakeChime::Kind::none && m_deps.playChime)
            m_deps.playChime(sendChime, QStringLiteral("voicewake.send"));
        if (m_deps.forward) {
            // The forwarder logs its own outcome.
            runDetached([](auto forward, QString text) -> QCoro::Task<void> { co_await forward(std::move(text)); }(
                                                           m_deps.forward, finalText),
                QStringLiteral("Voice wake: forward the captured text"));
        }
    }
    m_overlayToken.reset();
    scheduleRestart(restartDelay, true);
}

} // namespace vantrel
