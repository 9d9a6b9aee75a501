#pragma once

#include "SpeechSynthesizerEngine.h"

#include <QTextToSpeech>

namespace vantrel {

// Qt TextToSpeech reports only state changes, without naming an utterance: the state changes
// are mapped to the utterance spoken last (a generation counter). A Ready state counts as the
// end of an utterance only after that utterance was seen speaking, so the Ready left over
// from stopping an earlier one cannot end it.
class QtSpeechSynthesizerEngine : public SpeechSynthesizerEngine
{
    Q_OBJECT
public:
    explicit QtSpeechSynthesizerEngine(QObject *parent = nullptr);

    void speak(quint64 utteranceId, const QString &text, const std::optional<QString> &language) override;
    void stop() override;
    bool isSpeaking() const override;

private:
    void onStateChanged(QTextToSpeech::State state);

    QTextToSpeech *m_speech;
    QLocale m_defaultLocale;
    quint64 m_current = 0;
    bool m_seenSpeaking = false;
};

} // namespace vantrel
