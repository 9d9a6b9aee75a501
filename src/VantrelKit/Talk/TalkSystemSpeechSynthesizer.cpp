#include "TalkSystemSpeechSynthesizer.h"
#include "VantrelKit/Async/NextSignal.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "VantrelKit/Platform/QtSpeechSynthesizerEngine.h"
#include "VantrelKit/Text/GraphemeText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vantrel {

QString TalkSpeechError::message() const
{
    if (m_kind == Kind::canceled)
        return QStringLiteral("Speech was canceled.");
    QString seconds = QString::number(m_seconds, 'g', QLocale::FloatingPointShortest);
    if (!seconds.contains(QLatin1Char('.')) && !seconds.contains(QLatin1Char('e')))
        seconds += QStringLiteral(".0");
    return QStringLiteral("system TTS timed out after ") + seconds + QLatin1Char('s');
}

TalkSystemSpeechSynthesizer &TalkSystemSpeechSynthesizer::shared()
{
    return SharedInstance<TalkSystemSpeechSynthesizer>::get();
}

TalkSystemSpeechSynthesizer::TalkSystemSpeechSynthesizer(
    std::unique_ptr<SpeechSynthesizerEngine> engine, double watchdogScale, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_watchdogScale(watchdogScale)
{
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &TalkSystemSpeechSynthesizer::onWatchdog);
    connect(m_engine.get(), &SpeechSynthesizerEngine::utteranceStarted, this, [this](quint64 id) {
        if (id == 0 || id != m_currentUtterance)
            return;
        if (auto callback = std::exchange(m_didStart, {}))
            callback();
    });
    connect(m_engine.get(), &SpeechSynthesizerEngine::utteranceFinished, this, [this](quint64 id) {
        if (id == 0 || id != m_currentUtterance)
            return;
        m_watchdog.stop();
        finishCurrent(std::nullopt);
    });
    connect(m_engine.get(), &SpeechSynthesizerEngine::utteranceCanceled, this, [this](quint64 id) {
        if (id == 0 || id != m_currentUtterance)
            return;
        m_watchdog.stop();
        finishCurrent(TalkSpeechError::canceled());
    });
}

TalkSystemSpeechSynthesizer::~TalkSystemSpeechSynthesizer()
{
    // A waiting speak() ends with canceled rather than waiting forever.
    stop();
    m_engine->disconnect(this);
}

double TalkSystemSpeechSynthesizer::timeoutSeconds(qsizetype characterCount)
{
    return std::max(std::min(double(characterCount) * 0.08, 180.0), 3.0);
}

bool TalkSystemSpeechSynthesizer::isSpeaking() const
{
    return m_engine->isSpeaking();
}

void TalkSystemSpeechSynthesizer::finishCurrent(std::optional<TalkSpeechError> error)
{
    m_currentUtterance = 0;
    m_didStart = {};
    auto pending = std::exchange(m_pending, nullptr);
    if (!pending)
        return;
    pending->done = true;
    pending->error = std::move(error);
    Q_EMIT requestFinished();
}

void TalkSystemSpeechSynthesizer::stop()
{
    m_currentToken = ++m_nextToken;
    m_watchdog.stop();
    m_didStart = {};
    m_engine->stop();
    finishCurrent(TalkSpeechError::canceled());
}

void TalkSystemSpeechSynthesizer::onWatchdog()
{
    if (m_watchdogToken != m_currentToken)
        return;
    // Finish first, so that the engine's cancellation report of the stop below is ignored.
    const bool speaking = m_engine->isSpeaking();
    finishCurrent(TalkSpeechError::timedOut(m_watchdogSeconds));
    if (speaking)
        m_engine->stop();
}

QCoro::Task<void> TalkSystemSpeechSynthesizer::speak(
    QString text, std::optional<QString> language, std::function<void()> onStart, CancellationToken cancel)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    stop();

    const quint64 token = ++m_nextToken;
    m_currentToken = token;
    m_didStart = std::move(onStart);
    const quint64 utterance = ++m_nextUtterance;
    m_currentUtterance = utterance;

    m_watchdogSeconds = timeoutSeconds(GraphemeText::count(trimmed));
    m_watchdogToken = token;
    m_watchdog.start(std::chrono::milliseconds(qint64(std::ceil(m_watchdogSeconds * 1000 * m_watchdogScale))));

    auto pending = std::make_shared<Pending>();
    m_pending = pending;
    m_engine->speak(utterance, trimmed, language);
    const QMetaObject::Connection onCancel = cancel.onCancelled(this, [this, token] {
        if (m_currentToken == token)
            stop();
    });
    const QPointer<TalkSystemSpeechSynthesizer> self(this);
    while (!pending->done) {
        co_await QueuedSignal(this, &TalkSystemSpeechSynthesizer::requestFinished);
        if (!self)
            throw TalkSpeechError::canceled();
    }
    QObject::disconnect(onCancel);

    if (pending->error)
        throw *pending->error;
    if (m_currentToken != token)
        throw TalkSpeechError::canceled();
}

} // namespace vantrel
