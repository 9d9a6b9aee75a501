#pragma once
// Speaks a text with the system voice and lets the caller await the end of the speech.
//
// One utterance at a time: a new speak() or stop() ends the one in progress, whose speak()
// then throws TalkSpeechError::canceled. Each utterance is bounded by a watchdog derived from
// its length (0.08 s per character, between 3 and 180 s); past it the speech is stopped and
// speak() throws TalkSpeechError::timedOut. Main thread only.

#include "TalkSpeechError.h"

#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Platform/SpeechSynthesizerEngine.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class TalkSystemSpeechSynthesizer : public QObject
{
    Q_OBJECT
public:
    // The process-wide instance over the system's speech engine.
    static TalkSystemSpeechSynthesizer &shared();

    // `watchdogScale` shortens the time limits in tests.
    explicit TalkSystemSpeechSynthesizer(
        std::unique_ptr<SpeechSynthesizerEngine> engine, double watchdogScale = 1.0, QObject *parent = nullptr);
    ~TalkSystemSpeechSynthesizer() override;

    bool isSpeaking() const;
    // Returns at once for a blank text. `onStart` is called at most once, when the engine
    // starts this utterance. Cancelling `cancel` stops the speech (speak throws canceled).
    QCoro::Task<void> speak(QString text, std::optional<QString> language = std::nullopt,
        std::function<void()> onStart = {}, CancellationToken cancel = {});
    void stop();

    // The time limit in seconds for a text of that many user-perceived characters.
    static double timeoutSeconds(qsizetype characterCount);

Q_SIGNALS:
    // Internal: a request ended; waiting calls check whether it was theirs.
    void requestFinished();

private:
    struct Pending
    {
        bool done = false;
        std::optional<TalkSpeechError> error;
    };

    void finishCurrent(std::optional<TalkSpeechError> error);
    void onWatchdog();

    std::unique_ptr<SpeechSynthesizerEngine> m_engine;
    double m_watchdogScale;
    std::shared_ptr<Pending> m_pending;
    quint64 m_currentUtterance = 0; // 0: none
    quint64 m_nextUtterance = 0;
    std::function<void()> m_didStart;
    quint64 m_currentToken = 0;
    quint64 m_nextToken = 0;
    QTimer m_watchdog;
    quint64 m_watchdogToken = 0;
    double m_watchdogSeconds = 0;
};

} // namespace vantrel
