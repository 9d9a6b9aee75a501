#pragma once
// The dictation engine behind the chat composers' microphone buttons: listens to the default
// audio input, streams it into the speech recognizer and hands the growing transcript to the
// composer that started it. One instance for the process; a second composer cannot start it
// while a capture runs.
//
// Callers toggle it: when their own recording flag is set they call stop(); otherwise
// start(onTranscript, onActiveChanged), where onTranscript replaces the composer's whole text
// and onActiveChanged stores the flag. When it reports true, language() names what the
// capture listens in; when a start ends without listening, problem() says why.
//
// A recognition run that ends on silence ("no speech detected") is restarted after a short
// delay; the text heard so far is kept in front of everything heard later. Every report of the
// recognizer carries its run's id and only the current run's reports are applied, so a late
// partial result cannot duplicate committed text and a late error cannot stop a newer capture.
//
// The recognizer (its open model takes half a second and some 85 MiB to load) is made at the
// first capture and reused by every later one until it is released after a stop; a capture
// source is made for each capture.

#include "Vantrel/Platform/AudioCaptureSource.h"
#include "Vantrel/Platform/SpeechRecognizer.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class InlineSpeechRecognizer : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // Microphone and speech recognition; asks the user when `interactive`.
        std::function<QCoro::Task<bool>(bool interactive)> ensurePermissions;
        // The chosen recognition language; empty for the current locale.
        std::function<QString()> localeIdentifier;
        // A recognizer for a locale, or none when no model for it is installed.
        std::function<std::unique_ptr<SpeechRecognizer>(const QString &locale)> makeRecognizer;
        std::function<std::unique_ptr<AudioCaptureSource>()> makeCaptureSource;
        std::function<std::optional<QString>()> defaultInputDeviceUID;
        std::function<QSet<QString>()> aliveInputDeviceUIDs;
        std::function<QString()> defaultInputDeviceSummary;
        std::chrono::milliseconds restartDelay { 200 };
        // How long the recognizer (its speech model, some 90 MiB with the open model) is kept
        // after a stop, for a quick new start; then it is released and the next start loads it
        // again.
        std::chrono::milliseconds releaseDelay { 3000 };
        // Audio without speech (in 10 ms frames) after which a run ends with "no speech detected".
        int silenceLimitFrames = 300;
        // For tests: a small grammar instead of the open dictation model.
        QStringList phrases;
    };
    // The permission manager, the app state's language, pocketsphinx and Qt Multimedia.
    static Dependencies live();

    explicit InlineSpeechRecognizer(Dependencies dependencies, QObject *parent = nullptr);
    ~InlineSpeechRecognizer() override;

    // The instance the composition root installed.
    static InlineSpeechRecognizer &shared();

    using TranscriptCallback = std::function<void(const QString &)>;
    using ActiveCallback = std::function<void(bool)>;
    void start(TranscriptCallback onTranscript, ActiveCallback onActiveChanged = {});
    void stop();

    bool isActive() const { return m_isActive; }
    const QString &committedTranscript() const { return m_committedTranscript; }
    const QString &liveTranscript() const { return m_liveTranscript; }
    bool isCapturing() const { return m_capture != nullptr; }
    bool isRestartPending() const { return m_restartTimer.isActive(); }
    // The language of the running capture, for people ("English (United States)").
    const QString &language() const { return m_language; }
    // Why the last start ended without listening, in words for the user; empty otherwise.
    // Read it when the active flag turns off.
    const QString &problem() const { return m_problem; }

    // The text to deliver: both parts trimmed, joined by one blank when both are non-empty.
    static QString combinedTranscript(const QString &committed, const QString &live);
    static bool isRecoverableRecognitionError(const SpeechRecognitionError &error);

private:
    QCoro::Task<> startup(quint64 generation);
    QString languageIdentifier() const;
    void beginCapture();
    void restartForRecoverableError();
    void teardownCapture();
    void handleResult(const SpeechRecognitionResult &result);
    void handleError(quint64 runId, const SpeechRecognitionError &error);

    Dependencies m_deps;
    Logger m_logger;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    QString m_recognizerLocale;
    std::unique_ptr<AudioCaptureSource> m_capture;
    quint64 m_runId = 0;
    TranscriptCallback m_onTranscript;
    ActiveCallback m_onActiveChanged;
    QString m_committedTranscript;
    QString m_liveTranscript;
    bool m_isActive = false;
    QString m_language;
    QString m_problem;
    quint64 m_startGeneration = 0;
    QTimer m_restartTimer;
    QTimer m_releaseTimer;
};

} // namespace vantrel
