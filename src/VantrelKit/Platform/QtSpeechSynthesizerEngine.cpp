#include "QtSpeechSynthesizerEngine.h"
#include "CharacterCaseLocale.h"

namespace vantrel {

namespace {

// flite, the engine behind it, reads English words by their C library lower case, which a
// Turkish locale breaks: the case is set before the engine loads.
QTextToSpeech *makeTextToSpeech(QObject *parent)
{
    CharacterCaseLocale::useAsciiCase();
    return new QTextToSpeech(parent);
}

} // namespace

QtSpeechSynthesizerEngine::QtSpeechSynthesizerEngine(QObject *parent)
    : SpeechSynthesizerEngine(parent)
    , m_speech(makeTextToSpeech(this))
{
    m_defaultLocale = m_speech->locale();
    connect(m_speech, &QTextToSpeech::stateChanged, this, &QtSpeechSynthesizerEngine::onStateChanged);
}

void QtSpeechSynthesizerEngine::speak(quint64 utteranceId, const QString &text, const std::optional<QString> &language)
{
    m_current = utteranceId;
    m_seenSpeaking = false;
    QLocale locale = m_defaultLocale;
    if (language) {
        const QLocale wanted(*language);
        for (const QLocale &available : m_speech->availableLocales()) {
            if (available == wanted
                || (available.language() == wanted.language() && wanted.territory() == QLocale::AnyTerritory)) {
                locale = available;
                break;
            }
        }
    }
    if (m_speech->locale() != locale)
        m_speech->setLocale(locale);
    if (m_speech->state() == QTextToSpeech::Error) {
        // No usable engine: the utterance ends at once rather than waiting for the watchdog.
        const quint64 id = std::exchange(m_current, 0);
        QMetaObject::invokeMethod(
            this, [this, id] { Q_EMIT utteranceCanceled(id); }, Qt::QueuedConnection);
        return;
    }
    m_speech->say(text);
}

void QtSpeechSynthesizerEngine::stop()
{
    const quint64 id = std::exchange(m_current, 0);
    m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
    if (id != 0)
        Q_EMIT utteranceCanceled(id);
}

bool QtSpeechSynthesizerEngine::isSpeaking() const
{
    return m_speech->state() == QTextToSpeech::Speaking;
}

void QtSpeechSynthesizerEngine::onStateChanged(QTextToSpeech::State state)
{
    if (m_current == 0)
        return;
    switch (state) {
    case QTextToSpeech::Speaking:
        if (!m_seenSpeaking) {
            m_seenSpeaking = true;
            Q_EMIT utteranceStarted(m_current);
        }
        break;
    case QTextToSpeech::Ready:
        if (m_seenSpeaking)
            Q_EMIT utteranceFinished(std::exchange(m_current, 0));
        break;
    case QTextToSpeech::Error:
        Q_EMIT utteranceCanceled(std::exchange(m_current, 0));
        break;
    default:
        break;
    }
}

} // namespace vantrel
