#pragma once
// A speech engine made on first use: the system's speech service is not touched (nor its
// plugin loaded, nor a speech daemon started) until something is first spoken.

#include "VantrelKit/Platform/SpeechSynthesizerEngine.h"

#include <functional>
#include <memory>

namespace vantrel {

class LazySpeechSynthesizerEngine : public SpeechSynthesizerEngine
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<SpeechSynthesizerEngine>()>;

    explicit LazySpeechSynthesizerEngine(Factory factory, QObject *parent = nullptr)
        : SpeechSynthesizerEngine(parent)
        , m_factory(std::move(factory))
    {
    }

    void speak(quint64 utteranceId, const QString &text, const std::optional<QString> &language) override
    {
        engine().speak(utteranceId, text, language);
    }
    void stop() override
    {
        if (m_engine)
            m_engine->stop();
    }
    bool isSpeaking() const override { return m_engine && m_engine->isSpeaking(); }

private:
    SpeechSynthesizerEngine &engine()
    {
        if (!m_engine) {
            m_engine = m_factory();
            connect(m_engine.get(), &SpeechSynthesizerEngine::utteranceStarted, this,
                &SpeechSynthesizerEngine::utteranceStarted);
            connect(m_engine.get(), &SpeechSynthesizerEngine::utteranceFinished, this,
                &SpeechSynthesizerEngine::utteranceFinished);
            connect(m_engine.get(), &SpeechSynthesizerEngine::utteranceCanceled, this,
                &SpeechSynthesizerEngine::utteranceCanceled);
        }
        return *m_engine;
    }

    Factory m_factory;
    std::unique_ptr<SpeechSynthesizerEngine> m_engine;
};

} // namespace vantrel
