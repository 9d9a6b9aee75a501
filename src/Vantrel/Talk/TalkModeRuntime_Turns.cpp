// Talk mode's turns: the silence that ends an utterance, the chat send and the wait for the reply.
#include "TalkModeRuntime.h"
#include "TalkModeRuntimeText.h"

#include "Vantrel/Connection/GatewayConnection.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Errors/VantrelError.h"

#include "VantrelChatUI/ChatEventRecords.h"
#include "VantrelChatUI/ChatMessageRecords.h"
#include "VantrelKit/Talk/TalkPromptBuilder.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace vantrel {

using protocol::AnyCodable;

// ---- the turn loop ----

void TalkModeRuntime::scheduleSilenceTick()
{
    m_deps.clock->cancel(m_silenceTimer);
    m_silenceTimer = m_deps.clock->after(silenceTickSeconds, this, [this] {
        m_silenceTimer = 0;
        if (!m_isEnabled)
            return;
        silenceTick();
        if (m_isEnabled && !m_silenceTimer)
            scheduleSilenceTick();
    });
}

void TalkModeRuntime::silenceTick()
{
    if (m_turnRunning || m_isPaused || m_phase != TalkModePhase::listening)
        return;
    const QString text = m_lastTranscript.trimmed();
    if (text.isEmpty() || !m_lastHeard || m_deps.clock->now() - *m_lastHeard < m_silenceWindow)
        return;
    finalizeTranscript(text);
}

void TalkModeRuntime::startListening()
{
    m_lastTranscript.clear();
    m_lastHeard.reset();
    setPhase(TalkModePhase::listening);
    reportLevel(0);
}

void TalkModeRuntime::resumeListeningIfNeeded()
{
    if (m_isPaused) {
        m_lastTranscript.clear();
        m_lastHeard.reset();
        m_lastSpeechEnergyAt.reset();
        reportLevel(0);
        // Idle, so that resuming opens the microphone again.
        if (m_phase != TalkModePhase::idle)
            setPhase(TalkModePhase::idle);
        return;
    }
    if (!m_input.startRecognition()) {
        setPhase(TalkModePhase::idle);
        return;
    }
    startListening();
}

void TalkModeRuntime::finalizeTranscript(const QString &text)
{
    m_lastTranscript.clear();
    m_lastHeard.reset();
    setPhase(TalkModePhase::thinking);
    m_input.stopRecognition();
    m_turnRunning = true;
    QPointer<TalkModeRuntime> self(this);
    runDetached(
        [](QPointer<TalkModeRuntime> runtime, QString transcript) -> QCoro::Task<void> {
            co_await runtime->sendAndSpeak(std::move(transcript));
            if (!runtime)
                co_return;
            runtime->m_turnRunning = false;
            Q_EMIT runtime->turnFinished();
        }(self, text),
        QStringLiteral("Talk mode: turn"));
}

QCoro::Task<void> TalkModeRuntime::sendAndSpeak(QString transcript)
{
    QPointer<TalkModeRuntime> self(this);
    const quint64 generation = m_lifecycleGeneration;
    co_await reloadConfig();
    if (!self || !isCurrent(generation))
        co_return;
    const std::optional<double> interruptedAt = std::exchange(m_lastInterruptedAtSeconds, std::nullopt);
    const QString prompt = TalkPromptBuilder::build(transcript, interruptedAt, true);

    std::optional<QString> sessionKey = m_deps.visibleSession.sessionKey();
    if (!sessionKey || sessionKey->trimmed().isEmpty()) {
        QString mainKey;
        try {
            mainKey = co_await m_deps.gateway->mainSessionKey(15000);
        } catch (...) {
            mainKey.clear();
        }
        if (!self)
            co_return;
        sessionKey = mainKey.isEmpty() ? QStringLiteral("main") : mainKey;
    }
    const QString key = *sessionKey;
    const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const double since = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    m_logger.info(QStringLiteral("talk send start runId=") + runId + QStringLiteral(" session=") + key
        + QStringLiteral(" chars=") + QString::number(TalkModeRuntimeText::characterCount(prompt)));

    std::optional<chat::VantrelChatSendResponse> response;
    QString sendError;
    try {
        response = co_await m_deps.gateway->chatSend(key, prompt, QStringLiteral("low"), runId, {}, 30000);
    } catch (const std::exception &) {
        sendError = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    if (!response) {
        m_logger.error(QStringLiteral("talk chat.send failed: ") + sendError);
        if (isCurrent(generation))
            resumeListeningIfNeeded();
        co_return;
    }
    if (!isCurrent(generation))
        co_return;
    m_logger.info(QStringLiteral("talk chat.send ok runId=") + response->runId + QStringLiteral(" session=") + key);

    const std::optional<QString> reply = co_await waitForAssistantText(key, prompt, since);
    if (!self)
        co_return;
    if (reply) {
        if (!isCurrent(generation))
            co_return;
        m_logger.info(
            QStringLiteral("talk assistant text len=") + QString::number(TalkModeRuntimeText::characterCount(*reply)));
        co_await m_output.playAssistant(*reply);
        if (!self || !isCurrent(generation))
            co_return;
        resumeListeningIfNeeded();
        co_return;
    }
    m_logger.warning(QStringLiteral("talk assistant text missing after timeout"));
    if (!isCurrent(generation))
        co_return;
    resumeListeningIfNeeded();
}

QCoro::Task<std::optional<QString>> TalkModeRuntime::waitForAssistantText(
    QString sessionKey, QString sentText, double since)
{
    QPointer<TalkModeRuntime> self(this);
    const quint64 generation = m_lifecycleGeneration;
    const double deadline = m_deps.clock->now() + m_deps.replyTimeoutSeconds;
    while (self && m_deps.clock->now() < deadline && isCurrent(generation)) {
        std::optional<chat::VantrelChatHistoryPayload> history;
        QString failure;
        try {
            history = co_await m_deps.gateway->chatHistory(sessionKey, std::nullopt, std::nullopt);
        } catch (const std::exception &) {
            failure = describeError(std::current_exception());
        }
        if (!self)
            co_return std::nullopt;
        if (!history) {
            m_logger.error(QStringLiteral("talk history fetch failed: ") + failure);
        } else {
            const auto text = replyAfter(history->messages.value_or(QList<AnyCodable> {}), sentText, since);
            if (text)
                co_return text;
        }
        co_await sleepFor(replyPollSeconds);
    }
    co_return std::nullopt;
}

} // namespace vantrel
