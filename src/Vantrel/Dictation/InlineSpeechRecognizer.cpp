#include "InlineSpeechRecognizer.h"

#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/QtAudioCaptureSource.h"
#include "Vantrel/Platform/SpeechLocale.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QLocale>

namespace vantrel {

InlineSpeechRecognizer::Dependencies InlineSpeechRecognizer::live()
{
    Dependencies deps;
    deps.ensurePermissions
        = [](bool interactive) { return PermissionManager::shared().ensureVoiceWakePermissions(interactive); };
    deps.localeIdentifier = [] {
        const AppState *state = SharedInstance<AppState>::current();
        return state ? state->voiceWakeLocaleID() : QString();
    };
    deps.makeRecognizer = [](const QString &locale) -> std::unique_ptr<SpeechRecognizer> {
        const auto model = PocketSphinxRecognizer::modelForLocale(locale);
        if (!model)
            return nullptr;
        return std::make_unique<PocketSphinxRecognizer>(*model);
    };
    deps.makeCaptureSource = [] { return std::make_unique<QtAudioCaptureSource>(); };
    deps.defaultInputDeviceUID = [] { return AudioInputDeviceObserver::defaultInputDeviceUID(); };
    deps.aliveInputDeviceUIDs = [] { return AudioInputDeviceObserver::aliveInputDeviceUIDs(); };
    deps.defaultInputDeviceSummary = [] { return AudioInputDeviceObserver::defaultInputDeviceSummary(); };
    return deps;
}

InlineSpeechRecognizer::InlineSpeechRecognizer(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("InlineSpeech")))
{
    m_restartTimer.setSingleShot(true);
    m_restartTimer.setInterval(m_deps.restartDelay);
    connect(&m_restartTimer, &QTimer::timeout, this, [this] {
        if (m_isActive)
            beginCapture();
    });
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(m_deps.releaseDelay);
    connect(&m_releaseTimer, &QTimer::timeout, this, [this] {
        if (!m_isActive)
            m_recognizer.reset();
    });
}

InlineSpeechRecognizer::~InlineSpeechRecognizer()
{
    // Only releases: the process is ending, nobody is told.
    m_onTranscript = {};
    m_onActiveChanged = {};
    teardownCapture();
}

InlineSpeechRecognizer &InlineSpeechRecognizer::shared()
{
    return SharedInstance<InlineSpeechRecognizer>::get();
}

void InlineSpeechRecognizer::start(TranscriptCallback onTranscript, ActiveCallback onActiveChanged)
{
    if (m_isActive) {
        m_logger.info(QStringLiteral("Already active, ignoring start()"));
        return;
    }
    m_onTranscript = std::move(onTranscript);
    m_onActiveChanged = std::move(onActiveChanged);
    m_committedTranscript.clear();
    m_liveTranscript.clear();
    m_problem.clear();
    m_language = SpeechLocale::displayName(languageIdentifier());
    m_isActive = true;
    const quint64 generation = ++m_startGeneration;
    m_restartTimer.stop();
    m_releaseTimer.stop();
    if (m_onActiveChanged)
        m_onActiveChanged(true);
    // The callback may have stopped us already.
    if (m_isActive && generation == m_startGeneration)
        runDetached(startup(generation), QStringLiteral("Dictation: start the recognizer"));
}

QCoro::Task<> InlineSpeechRecognizer::startup(quint64 generation)
{
    QPointer<InlineSpeechRecognizer> self(this);
    auto ensure = m_deps.ensurePermissions;
    const bool granted = co_await ensure(true);
    if (!self || generation != self->m_startGeneration || !self->m_isActive)
        co_return;
    if (granted) {
        self->beginCapture();
    } else {
        self->m_logger.warning(QStringLiteral("Microphone or speech recognition permission denied"));
        self->m_problem = QStringLiteral("Dictation can't listen: no usable audio input device available.");
        self->stop();
    }
}

QString InlineSpeechRecognizer::languageIdentifier() const
{
    // Without a chosen language the system's; under the C locale (LANG unset) English.
    return SpeechLocale::resolve(m_deps.localeIdentifier ? m_deps.localeIdentifier() : QString());
}

void InlineSpeechRecognizer::beginCapture()
{
    const QString locale = languageIdentifier();
    if (!m_recognizer || m_recognizerLocale != locale) {
        m_recognizer.reset();
        m_recognizer = m_deps.makeRecognizer(locale);
        m_recognizerLocale = locale;
        if (m_recognizer) {
            connect(m_recognizer.get(), &SpeechRecognizer::partialResult, this, &InlineSpeechRecognizer::handleResult);
            connect(m_recognizer.get(), &SpeechRecognizer::finalResult, this, &InlineSpeechRecognizer::handleResult);
            connect(m_recognizer.get(), &SpeechRecognizer::runFailed, this, &InlineSpeechRecognizer::handleError);
        }
    }
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        m_logger.error(QStringLiteral("Speech recognizer not available"), { { QStringLiteral("locale"), locale } });
        m_problem = QStringLiteral("Dictation is not available: no speech recognition model for %1 is installed.")
                        .arg(SpeechLocale::displayName(locale));
        stop();
        return;
    }
    m_logger.info(QStringLiteral("Starting capture, locale: ") + m_recognizer->localeIdentifier());

    const std::optional<QString> device = m_deps.defaultInputDeviceUID();
    if (!device || !m_deps.aliveInputDeviceUIDs().contains(*device)) {
        m_logger.error(QStringLiteral("No usable audio input device available (") + m_deps.defaultInputDeviceSummary()
            + QStringLiteral(")"));
        m_problem = QStringLiteral("Dictation can't listen: no usable audio input device available.");
        stop();
        return;
    }

    auto capture = m_deps.makeCaptureSource();
    const AudioCaptureSource::DeviceFormat format = capture->deviceFormat();
    if (!(format.sampleRate > 0) || format.channelCount == 0) {
        m_logger.error(QStringLiteral("Invalid audio format: rate=%1 ch=%2")
                           .arg(QString::number(format.sampleRate, 'f', 1))
                           .arg(format.channelCount));
        m_problem = QStringLiteral("Dictation can't listen: the audio input offers no usable format.");
        stop();
        return;
    }
    m_logger.info(QStringLiteral("Audio format: %1Hz, %2ch")
                      .arg(QString::number(format.sampleRate, 'f', 1))
                      .arg(format.channelCount));

    SpeechRunOptions options;
    options.phrases = m_deps.phrases;
    options.silenceLimitFrames = m_deps.silenceLimitFrames;
    const quint64 runId = m_recognizer->startRun(options);
    m_runId = runId;
    m_capture = std::move(capture);
    SpeechRecognizer *recognizer = m_recognizer.get();
    // Hands each buffer over to the recognizer and nothing else.
    connect(m_capture.get(), &AudioCaptureSource::audioAvailable, recognizer,
        [recognizer, runId](const QByteArray &pcm) { recognizer->appendAudio(runId, pcm); });
    connect(m_capture.get(), &AudioCaptureSource::interrupted, this, [this](const QString &reason) {
        m_logger.error(QStringLiteral("Recognition error: ") + reason);
        stop();
    });

    QString error;
    if (!m_capture->start(&error)) {
        m_logger.error(QStringLiteral("Audio engine start failed: ") + error);
        m_problem = QStringLiteral("Dictation can't listen: ") + error;
        stop();
        return;
    }
    m_logger.info(QStringLiteral("Audio engine started successfully"));
}

void InlineSpeechRecognizer::handleResult(const SpeechRecognitionResult &result)
{
    // Reports of a run that was torn down are stale.
    if (result.runId == 0 || result.runId != m_runId)
        return;
    m_liveTranscript = result.text;
    if (m_onTranscript)
        m_onTranscript(combinedTranscript(m_committedTranscript, m_liveTranscript));
}

void InlineSpeechRecognizer::handleError(quint64 runId, const SpeechRecognitionError &error)
{
    if (runId == 0 || runId != m_runId)
        return;
    if (isRecoverableRecognitionError(error)) {
        m_logger.info(QStringLiteral("Recognition timed out on silence; restarting inline capture"));
        restartForRecoverableError();
    } else {
        m_logger.error(QStringLiteral("Recognition error: ") + error.message);
        stop();
    }
}

void InlineSpeechRecognizer::restartForRecoverableError()
{
    if (!m_isActive)
        return;
    m_committedTranscript = combinedTranscript(m_committedTranscript, m_liveTranscript);
    m_liveTranscript.clear();
    teardownCapture();
    m_restartTimer.start();
}

void InlineSpeechRecognizer::teardownCapture()
{
    m_restartTimer.stop();
    if (m_capture) {
        m_capture->stop();
        disconnect(m_capture.get(), nullptr, nullptr, nullptr);
        m_capture.reset();
    }
    if (m_recognizer && m_runId != 0)
        m_recognizer->cancelRun(m_runId);
    m_runId = 0;
}

void InlineSpeechRecognizer::stop()
{
    ++m_startGeneration;
    m_isActive = false;
    m_committedTranscript.clear();
    m_liveTranscript.clear();
    teardownCapture();
    m_onTranscript = {};
    const ActiveCallback onActiveChanged = std::exchange(m_onActiveChanged, {});
    if (onActiveChanged)
        onActiveChanged(false);
    if (!m_isActive && m_recognizer)
        m_releaseTimer.start();
    m_logger.info(QStringLiteral("Stopped"));
}

QString InlineSpeechRecognizer::combinedTranscript(const QString &committed, const QString &live)
{
    const QString a = committed.trimmed();
    const QString b = live.trimmed();
    if (!a.isEmpty() && !b.isEmpty())
        return a + u' ' + b;
    return a.isEmpty() ? b : a;
}

bool InlineSpeechRecognizer::isRecoverableRecognitionError(const SpeechRecognitionError &error)
{
    if (error.kind == SpeechRecognitionError::Kind::NoSpeech)
        return true;
    return error.message.trimmed().toLower() == QLatin1String("no speech detected");
}

} // namespace vantrel
