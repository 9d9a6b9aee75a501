#pragma once
// The system's speech synthesizer, one utterance at a time. Each utterance carries the id
// its caller gave it, and every callback names the utterance it is about, so that late
// callbacks of a replaced utterance can be told apart. The Linux backend wraps Qt
// TextToSpeech (QtSpeechSynthesizerEngine); tests use FakeSpeechSynthesizerEngine.

#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

class SpeechSynthesizerEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechSynthesizerEngine() override = default;

    // Speaks the text with a voice for the language when one exists, else the default voice.
    virtual void speak(quint64 utteranceId, const QString &text, const std::optional<QString> &language) = 0;
    // Stops at once, not at a word boundary.
    virtual void stop() = 0;
    virtual bool isSpeaking() const = 0;

Q_SIGNALS:
    void utteranceStarted(quint64 utteranceId);
    void utteranceFinished(quint64 utteranceId);
    void utteranceCanceled(quint64 utteranceId);
};

} // namespace vantrel
