#pragma once
// Reads a message aloud with the app's speech synthesizer; pressed again, stops.
//
// `isSpeaking` follows the synthesizer's real state: it turns false when this reading ends,
// is stopped, or is replaced by another one. An ending of an earlier reading never ends a
// later one. Main thread only.

#include <QObject>
#include <QString>

namespace vantrel {

class TalkSystemSpeechSynthesizer;

class ChatReadAloud : public QObject
{
    Q_OBJECT
public:
    // Over the app's shared synthesizer unless one is given (tests).
    explicit ChatReadAloud(TalkSystemSpeechSynthesizer *synthesizer = nullptr, QObject *parent = nullptr);
    ~ChatReadAloud() override;

    bool isSpeaking() const { return m_speaking; }
    // Starts reading the text when idle, stops the reading otherwise.
    void toggle(const QString &text);
    void stop();

Q_SIGNALS:
    void isSpeakingChanged(bool speaking);

private:
    void setSpeaking(bool speaking);
    TalkSystemSpeechSynthesizer &synthesizer() const;

    TalkSystemSpeechSynthesizer *m_synthesizer;
    bool m_speaking = false;
    quint64 m_generation = 0;
};

} // namespace vantrel
