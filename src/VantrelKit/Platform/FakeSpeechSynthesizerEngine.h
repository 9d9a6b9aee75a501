#pragma once

#include "SpeechSynthesizerEngine.h"

#include <QList>

namespace vantrel {

// Records utterances; the test reports their start, end and cancellation.
class FakeSpeechSynthesizerEngine : public SpeechSynthesizerEngine
{
    Q_OBJECT
public:
    struct Utterance
    {
        quint64 id;
        QString text;
        std::optional<QString> language;
    };

    using SpeechSynthesizerEngine::SpeechSynthesizerEngine;

    void speak(quint64 utteranceId, const QString &text, const std::optional<QString> &language) override
    {
        m_utterances.append({ utteranceId, text, language });
        m_current = utteranceId;
    }
    // Like the platform's, stopping reports the cancellation of the utterance in progress.
    void stop() override
    {
        ++m_stopCount;
        const quint64 id = std::exchange(m_current, 0);
        m_speaking = false;
        if (id != 0)
            Q_EMIT utteranceCanceled(id);
    }
    bool isSpeaking() const override { return m_speaking; }

    void reportStarted(quint64 id)
    {
        m_speaking = true;
        Q_EMIT utteranceStarted(id);
    }
    void reportFinished(quint64 id)
    {
        if (id == m_current) {
            m_current = 0;
            m_speaking = false;
        }
        Q_EMIT utteranceFinished(id);
    }
    void reportCanceled(quint64 id) { Q_EMIT utteranceCanceled(id); }

    const QList<Utterance> &utterances() const { return m_utterances; }
    quint64 current() const { return m_current; }
    int stopCount() const { return m_stopCount; }

private:
    QList<Utterance> m_utterances;
    quint64 m_current = 0;
    bool m_speaking = false;
    int m_stopCount = 0;
};

} // namespace vantrel
