#pragma once
// Speech to text, shared by dictation, voice wake, push-to-talk and talk mode.
//
// A recognizer is fed audio in runs: startRun() opens one, appendAudio() hands it buffers of
// 16 kHz mono signed 16-bit little-endian samples (the format AudioCaptureSource delivers),
// finishRun() says no more audio comes. While audio arrives it reports partial results; a run
// ends with one final result, or with an error. Every report carries its run's id, and nothing
// is reported for a run after it was cancelled, so a late report can never reach a newer run.
//
// Times are in frames of 10 ms (100 frames per second) from the first sample of the run.
// Recognition may run on a thread of its own; the signals are always delivered on the thread
// the recognizer lives on.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vantrel {

// One recognised word with its time span and the recognizer's confidence in it.
struct SpeechWordSegment
{
    QString word;
    // Frames of 10 ms from the start of the run's audio.
    int startFrame = 0; // first frame, inclusive
    int endFrame = 0; // last frame, inclusive
    double confidence = 0; // 0 to 1

    double startSeconds() const { return startFrame / 100.0; }
    double endSeconds() const { return (endFrame + 1) / 100.0; }
    bool operator==(const SpeechWordSegment &) const = default;
};

struct SpeechRecognitionResult
{
    quint64 runId = 0;
    QString text; // the words, joined by single blanks
    QList<SpeechWordSegment> segments;
    bool isFinal = false;
};

struct SpeechRecognitionError
{
    enum class Kind {
        NoSpeech, // the silence limit passed without (further) speech; recoverable
        Unavailable, // no model for the locale, or it could not be loaded
        Failed, // the decoder refused the audio or the grammar
    };
    Kind kind = Kind::Failed;
    QString message;

    bool isRecoverable() const { return kind == Kind::NoSpeech; }
    static QString noSpeechMessage() { return QStringLiteral("No speech detected"); }
};

struct SpeechRunOptions
{
    // When set, the run recognises only these phrases (a small grammar) instead of the open
    // dictation model. Meant for tests and fixed commands; words unknown to the dictionary are
    // added with a derived pronunciation.
    QStringList phrases;
    // When set (and `phrases` is empty), the run first only spots these phrases, at a fraction
    // of the open model's cost, and reports nothing. Once one is heard, the last seconds of
    // audio are decoded with the open model and the run goes on with it as usual, so the
    // results still hold what was said just before and after the phrase. Until then the
    // silence limit does not apply: the run goes on spotting.
    QStringList spottingPhrases;
    // With this much audio (in frames) after the run's start or the last speech and no speech
    // in it, the run ends: a final result when anything was heard, then the NoSpeech error.
    // 0 turns the limit off.
    int silenceLimitFrames = 0;
    // Whether partial results are reported while audio arrives.
    bool reportPartialResults = true;
};

class SpeechRecognizer : public QObject
{
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;
    static constexpr int framesPerSecond = 100;
    static constexpr int samplesPerFrame = sampleRate / framesPerSecond;

    using QObject::QObject;

    // Whether a model for this recognizer's locale is installed.
    virtual bool isAvailable() const = 0;
    // The locale the model recognises, such as "en-US".
    virtual QString localeIdentifier() const = 0;

    // Opens a run and returns its id (never 0). An open run of this recognizer is cancelled
    // first: a recognizer decodes one run at a time.
    virtual quint64 startRun(const SpeechRunOptions &options) = 0;
    // Audio for an open run; ignored for a run that is not open.
    virtual void appendAudio(quint64 runId, const QByteArray &pcm) = 0;
    // No more audio for the run: the final result follows.
    virtual void finishRun(quint64 runId) = 0;
    // Ends the run at once; nothing more is reported for it.
    virtual void cancelRun(quint64 runId) = 0;

    // Adds words to the dictionary at run time, for every later run. A word the dictionary
    // knows keeps its pronunciations; for an unknown one `pronunciation` (phones of the model,
    // such as "V AE N T R AH L") is used, or one derived from its spelling when empty.
    virtual void addWord(const QString &word, const QString &pronunciation = {}) = 0;

Q_SIGNALS:
    void partialResult(const vantrel::SpeechRecognitionResult &result);
    void finalResult(const vantrel::SpeechRecognitionResult &result);
    void runFailed(quint64 runId, const vantrel::SpeechRecognitionError &error);
};

} // namespace vantrel

Q_DECLARE_METATYPE(vantrel::SpeechRecognitionResult)
Q_DECLARE_METATYPE(vantrel::SpeechRecognitionError)
