#include "Vantrel/Chat/ChatReadAloud.h"

#include "VantrelKit/Talk/TalkSystemSpeechSynthesizer.h"

#include "VantrelKit/Async/Detached.h"
#include <QPointer>

namespace vantrel {

ChatReadAloud::ChatReadAloud(TalkSystemSpeechSynthesizer *synthesizer, QObject *parent)
    : QObject(parent)
    , m_synthesizer(synthesizer)
{
}

ChatReadAloud::~ChatReadAloud()
{
    if (m_speaking)
        synthesizer().stop();
}

TalkSystemSpeechSynthesizer &ChatReadAloud::synthesizer() const
{
    return m_synthesizer ? *m_synthesizer : TalkSystemSpeechSynthesizer::shared();
}

void ChatReadAloud::setSpeaking(bool speaking)
{
    if (m_speaking == speaking)
        return;
    m_speaking = speaking;
    Q_EMIT isSpeakingChanged(speaking);
}

void ChatReadAloud::stop()
{
    if (!m_speaking)
        return;
    ++m_generation;
    setSpeaking(false);
    synthesizer().stop();
}

void ChatReadAloud::toggle(const QString &text)
{
    if (m_speaking) {
        stop();
        return;
    }
    if (text.trimmed().isEmpty())
        return;
    const quint64 generation = ++m_generation;
    setSpeaking(true);
    auto run = [](QPointer<ChatReadAloud> self, TalkSystemSpeechSynthesizer *synth, QString text,
                   quint64 generation) -> QCoro::Task<void> {
        try {
            co_await synth->speak(std::move(text));
        } catch (...) {
            // Stopped, replaced, timed out or failed: the reading is over either way.
        }
        if (self && self->m_generation == generation)
            self->setSpeaking(false);
    };
    runDetached(run(this, &synthesizer(), text, generation), QStringLiteral("Chat: read a message aloud"));
}

} // namespace vantrel
