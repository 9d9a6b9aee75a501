#include "VoicePushToTalk.h"

#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/QtAudioCaptureSource.h"
#include "Vantrel/Platform/SpeechLocale.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/VoiceWake/VoiceOverlayText.h"
#include "Vantrel/VoiceWake/VoiceWakeChimePlayer.h"
#include "Vantrel/VoiceWake/VoiceWakeRuntime.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QLocale>

namespace vantrel {

namespace {

QString trimmed(const QString &text)
{
    return text.trimmed();
}
} // namespace

VoicePushToTalk::Dependencies VoicePushToTalk::live()
{
    Dependencies deps;
    deps.supported = [] { return voiceWakeSupported(); };
    deps.ensurePermissions = []() -> QCoro::Task<bool> {
        PermissionManager *permissions = SharedInstance<PermissionManager>::current();
        if (!permissions)
            co_return false;
        const bool granted = co_await permissions->ensureVoiceWakePermissions(true);
        co_return granted;
    };
    deps.readConfig = [] {
        Config config;
        if (const AppState *state = SharedInstance<AppState>::current()) {
            if (!state->voiceWakeMicID().isEmpty())
                config.micID = state->voiceWakeMicID();
            if (!state->voiceWakeLocaleID().isEmpty())
                config.localeID = state->voiceWakeLocaleID();
            config.triggerChime = state->voiceWakeTriggerChime();
            config.sendChime = state->voiceWakeSendChime();
        }
        return config;
    };
    deps.coordinator = [] { return VoiceSessionCoordinator::current(); };
    deps.pauseWakeRuntime = [] {
        if (auto *runtime = VoiceWakeRuntime::current())
            runtime->pauseForPushToTalk();
    };
    deps.wakeRuntimeCooldown = [] {
        if (auto *runtime = VoiceWakeRuntime::current())
            runtime->applyPushToTalkCooldown();
    };
    deps.refreshWakeRuntime = [] {
        auto *runtime = VoiceWakeRuntime::current();
        const AppState *state = SharedInstance<AppState>::current();
        if (runtime && state)
            runtime->refresh(VoiceWakeRuntime::settingsOf(*state));
    };
    deps.playChime
        = [](const VoiceWakeChime &chime, const QString &reason) { VoiceWakeChimePlayer::play(chime, reason); };
    deps.forward = [](QString text) { return VoiceWakeForwarder::forward(std::move(text)); };
    const VoiceWakeRuntime::Dependencies wake = VoiceWakeRuntime::live();
    deps.makeRecognizer = wake.makeRecognizer;
    deps.makeCaptureSource = wake.makeCaptureSource;
    deps.defaultInputDeviceUID = wake.defaultInputDeviceUID;
    deps.aliveInputDeviceUIDs = wake.aliveInputDeviceUIDs;
    deps.clock = VoiceWakeClock::system();
    return deps;
}

VoicePushToTalk::VoicePushToTalk(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("voicewake.ptt")))
{
    if (!m_deps.clock)
        m_deps.clock = VoiceWakeClock::system();
}

VoicePushToTalk::~VoicePushToTalk()
{
    cancelTimer(m_timeoutTimer);
    cancelTimer(m_autoFinalizeTimer);
    stopAudio();
}

VoicePushToTalk *VoicePushToTalk::current()
{
    return SharedInstance<VoicePushToTalk>::current();
}

QString VoicePushToTalk::join(const QString &first, const QString &second)
{
    if (!first.isEmpty() && !second.isEmpty())
        return first + QLatin1Char(' ') + second;
    return first.isEmpty() ? second : first;
}

std::optional<double> VoicePushToTalk::silenceAutoFinalizeDelay(
    CaptureMode mode, const QString &committed, const QString &volatileText)
{
    if (mode == CaptureMode::toggleShortcut && !trimmed(committed + volatileText).isEmpty())
        return silenceAutoFinalize;
    return std::nullopt;
}

VoiceSessionCoordinator *VoicePushToTalk::coordinator() const
{
    return m_deps.coordinator ? m_deps.coordinator() : nullptr;
}

void VoicePushToTalk::cancelTimer(VoiceWakeClock::TimerId &id)
{
    if (id)
        m_deps.clock->cancel(id);
    id = 0;
}

QCoro::Task<void> VoicePushToTalk::begin(CaptureMode mode)
{
    if (!(m_deps.supported && m_deps.supported()) || m_isCapturing || m_starting)
        co_return;
    const QUuid id = QUuid::createUuid();
    m_sessionID = id;
    m_captureMode = mode;
    cancelTimer(m_autoFinalizeTimer);
    m_starting = true;
    m_endRequested = false;

    bool granted = true;
    if (m_deps.ensurePermissions) {
        QCoro::Task<bool> check = m_deps.ensurePermissions();
        granted = co_await std::move(check);
    }
    if (id != m_sessionID)
        co_return; // a newer capture took over meanwhile
    m_starting = false;
    if (!granted) {
        m_logger.info(QStringLiteral("ptt begin refused: microphone or speech permission missing"));
        co_return;
    }
    if (m_endRequested) {
        // Released while the permission check ran: nothing was opened, nothing is captured.
        m_endRequested = false;
        m_logger.info(QStringLiteral("ptt begin ended before capture started"));
        co_return;
    }

    const Config config = m_deps.readConfig ? m_deps.readConfig() : Config {};
    m_activeConfig = config;
    m_isCapturing = true;
    m_triggerChimePlayed = false;
    m_finalized = false;
    cancelTimer(m_timeoutTimer);

    VoiceSessionCoordinator *sessions = coordinator();
    m_adoptedPrefix.clear();
    if (sessions) {
        const VoiceSessionCoordinator::Snapshot snapshot = sessions->snapshot();
        if (snapshot.visible)
            m_adoptedPrefix = trimmed(snapshot.text);
    }
    m_logger.info(QStringLiteral("ptt begin adopted_prefix_len=%1").arg(m_adoptedPrefix.size()));

    if (config.triggerChime.kind != VoiceWakeChime::Kind::none) {
        m_triggerChimePlayed = true;
        if (m_deps.playChime)
            m_deps.playChime(config.triggerChime, QStringLiteral("ptt.trigger"));
    }
    if (m_deps.pauseWakeRuntime)
        m_deps.pauseWakeRuntime();

    std::optional<VoiceOverlayText> attributedPrefix;
    if (!m_adoptedPrefix.isEmpty())
        attributedPrefix = VoiceOverlayText::makeAttributed(m_adoptedPrefix, QString(), false);
    m_committed.clear();
    m_volatile.clear();
    m_overlayToken.reset();
    if (sessions) {
        m_overlayToken = sessions->startSession(
            VoiceSessionCoordinator::Source::pushToTalk, m_adoptedPrefix, attributedPrefix, true);
    }

    if (const std::optional<QString> error = startRecognition(config.localeID, id)) {
        failStart(*error);
        co_return;
    }
}

std::optional<QString> VoicePushToTalk::startRecognition(const std::optional<QString> &localeID, const QUuid &sessionID)
{
    const QString locale = SpeechLocale::resolve(localeID.value_or(QString()));
    if (!m_recognizer || m_recognizerLocale != locale) {
        m_recognizer.reset();
        if (m_deps.makeRecognizer)
            m_recognizer = m_deps.makeRecognizer(locale);
        m_recognizerLocale = locale;
    }
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        m_recognizer.reset();
        return QStringLiteral("Recognizer unavailable");
    }

    const std::optional<QString> defaultUID
        = m_deps.defaultInputDeviceUID ? m_deps.defaultInputDeviceUID() : std::nullopt;
    const QSet<QString> alive = m_deps.aliveInputDeviceUIDs ? m_deps.aliveInputDeviceUIDs() : QSet<QString> {};
    if (!defaultUID || !alive.contains(*defaultUID))
        return QStringLiteral("No usable audio input device available");

    if (!m_capture && m_deps.makeCaptureSource)
        m_capture = m_deps.makeCaptureSource();
    if (!m_capture)
        return QStringLiteral("No usable audio input device available");

    // One connection per capture: the reports name the capture they belong to.
    m_recognizer->disconnect(this);
    m_capture->disconnect(this);
    SpeechRunOptions options;
    options.phrases = m_deps.phrases;
    options.silenceLimitFrames = 0;
    options.reportPartialResults = true;
    const quint64 runId = m_recognizer->startRun(options);
    m_runId = runId;
    connect(m_recognizer.get(), &SpeechRecognizer::partialResult, this,
        [this, sessionID, runId](const SpeechRecognitionResult &result) {
            if (result.runId == runId)
                handle(result.text, false, sessionID);
        });
    connect(m_recognizer.get(), &SpeechRecognizer::finalResult, this,
        [this, sessionID, runId](const SpeechRecognitionResult &result) {
            if (result.runId == runId)
                handle(result.text, true, sessionID);
        });
    connect(m_recognizer.get(), &SpeechRecognizer::runFailed, this,
        [this, runId](quint64 failedRun, const SpeechRecognitionError &error) {
            if (failedRun == runId)
                m_logger.debug(QStringLiteral("push-to-talk error: %1").arg(error.message));
        });
    SpeechRecognizer *recognizer = m_recognizer.get();
    connect(m_capture.get(), &AudioCaptureSource::audioAvailable, this,
        [recognizer, runId](const QByteArray &pcm) { recognizer->appendAudio(runId, pcm); });

    QString error;
    if (!m_capture->start(&error)) {
        m_recognizer->cancelRun(runId);
        m_runId = 0;
        return error.isEmpty() ? QStringLiteral("No audio input available") : error;
    }
    return std::nullopt;
}

void VoicePushToTalk::failStart(const QString &error)
{
    m_logger.info(QStringLiteral("ptt start failed: %1").arg(error));
    if (VoiceSessionCoordinator *sessions = coordinator()) {
        sessions->overlay().dismiss(std::nullopt, VoiceWakeOverlayController::DismissReason::explicitDismiss,
            VoiceWakeOverlayController::SendOutcome::empty);
    }
    stopAudio();
    m_isCapturing = false;
    m_captureMode = CaptureMode::holdToTalk;
    m_overlayToken.reset();
    if (m_deps.wakeRuntimeCooldown)
        m_deps.wakeRuntimeCooldown();
    if (m_deps.refreshWakeRuntime)
        m_deps.refreshWakeRuntime();
}

void VoicePushToTalk::end()
{
    if (m_starting) {
        m_endRequested = true;
        return;
    }
    beginFinalizeGracePeriod(QStringLiteral("manualStop"), m_sessionID);
}

void VoicePushToTalk::handle(const std::optional<QString> &transcript, bool isFinal, const QUuid &sessionID)
{
    if (sessionID != m_sessionID) {
        m_logger.debug(QStringLiteral("push-to-talk drop transcript for stale session"));
        return;
    }
    if (!transcript)
        return;
    if (isFinal) {
        m_committed = *transcript;
        m_volatile.clear();
    } else if (transcript->startsWith(m_committed)) {
        m_volatile = transcript->mid(m_committed.size());
    } else {
        m_volatile = *transcript;
    }
    const QString text = trimmed(m_committed + m_volatile);

    if (m_captureMode == CaptureMode::toggleShortcut) {
        if (m_isCapturing) {
            scheduleAutoFinalizeIfNeeded(sessionID);
        } else if (isFinal && !text.isEmpty()) {
            cancelTimer(m_autoFinalizeTimer);
            finalize(std::nullopt, QStringLiteral("speechFinal"), sessionID);
            return;
        }
    } else {
        cancelTimer(m_autoFinalizeTimer);
    }

    const QString committedDisplay = join(m_adoptedPrefix, m_committed);
    const QString full = join(committedDisplay, m_volatile);
    if (m_overlayToken) {
        if (VoiceSessionCoordinator *sessions = coordinator()) {
            sessions->updatePartial(
                *m_overlayToken, full, VoiceOverlayText::makeAttributed(committedDisplay, m_volatile, isFinal));
        }
    }
}

void VoicePushToTalk::scheduleAutoFinalizeIfNeeded(const QUuid &sessionID)
{
    const std::optional<double> delay = silenceAutoFinalizeDelay(m_captureMode, m_committed, m_volatile);
    cancelTimer(m_autoFinalizeTimer);
    if (!delay)
        return;
    m_autoFinalizeTimer = m_deps.clock->after(*delay, this, [this, sessionID] {
        m_autoFinalizeTimer = 0;
        beginFinalizeGracePeriod(QStringLiteral("silence"), sessionID);
    });
}

void VoicePushToTalk::beginFinalizeGracePeriod(const QString &reason, const QUuid &sessionID)
{
    if (sessionID != m_sessionID) {
        m_logger.debug(QStringLiteral("push-to-talk drop end for stale session"));
        return;
    }
    if (!m_isCapturing)
        return;
    m_isCapturing = false;
    cancelTimer(m_autoFinalizeTimer);
    // The audio ends here; recognition goes on and delivers its final result.
    if (m_capture)
        m_capture->stop();
    if (m_recognizer && m_runId)
        m_recognizer->finishRun(m_runId);

    if (m_committed.isEmpty() && m_volatile.isEmpty() && m_adoptedPrefix.isEmpty()) {
        finalize(QString(), QStringLiteral("emptyOnRelease"), sessionID);
        return;
    }
    cancelTimer(m_timeoutTimer);
    m_timeoutTimer = m_deps.clock->after(gracePeriod, this, [this, reason, sessionID] {
        m_timeoutTimer = 0;
        finalize(std::nullopt, reason, sessionID);
    });
}

void VoicePushToTalk::finalize(
    const std::optional<QString> &transcriptOverride, const QString &reason, const std::optional<QUuid> &sessionID)
{
    if (m_finalized)
        return;
    if (sessionID && *sessionID != m_sessionID) {
        m_logger.debug(QStringLiteral("push-to-talk drop finalize for stale session"));
        return;
    }
    m_finalized = true;
    m_isCapturing = false;
    cancelTimer(m_timeoutTimer);
    cancelTimer(m_autoFinalizeTimer);

    const QString body = transcriptOverride ? *transcriptOverride : trimmed(m_committed + m_volatile);
    const QString finalText = join(m_adoptedPrefix, body);
    const VoiceWakeChime chime
        = (!finalText.isEmpty() && m_activeConfig) ? m_activeConfig->sendChime : VoiceWakeChime::none();
    const std::optional<QUuid> token = m_overlayToken;
    m_logger.info(QStringLiteral("ptt finalize reason=%1 len=%2").arg(reason).arg(finalText.size()));

    VoiceSessionCoordinator *sessions = coordinator();
    if (token && sessions) {
        sessions->finalize(*token, finalText, chime, std::nullopt);
        sessions->sendNow(*token, reason);
    } else if (!finalText.isEmpty()) {
        if (chime.kind != VoiceWakeChime::Kind::none && m_deps.playChime)
            m_deps.playChime(chime, QStringLiteral("ptt.fallback_send"));
        if (m_deps.forward) {
            // The result is not reported anywhere: the forwarder logs it.
            runDetached(m_deps.forward(finalText), QStringLiteral("Push-to-talk: forward the transcript"));
        }
    }
    Q_EMIT finalized(finalText, reason);

    tearDown();
    if (m_deps.wakeRuntimeCooldown)
        m_deps.wakeRuntimeCooldown();
    if (m_deps.refreshWakeRuntime) {
        QPointer<VoicePushToTalk> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->m_deps.refreshWakeRuntime)
                    self->m_deps.refreshWakeRuntime();
            },
            Qt::QueuedConnection);
    }
}

void VoicePushToTalk::stopAudio()
{
    if (m_recognizer && m_runId)
        m_recognizer->cancelRun(m_runId);
    m_runId = 0;
    if (m_capture) {
        m_capture->stop();
        m_capture->disconnect(this);
        m_capture.reset();
    }
}

void VoicePushToTalk::tearDown()
{
    stopAudio();
    m_committed.clear();
    m_volatile.clear();
    m_activeConfig.reset();
    m_triggerChimePlayed = false;
    m_overlayToken.reset();
    m_adoptedPrefix.clear();
    m_captureMode = CaptureMode::holdToTalk;
}

} // namespace vantrel
