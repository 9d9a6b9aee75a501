// Sending, the run machine, transport events, abort and reset.
#include "VantrelChatViewModel.h"

#include "ChatHistoryMessages.h"
#include "ChatSignalGate.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Logging/Logger.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <QStringList>

namespace vantrel::chat {

namespace {
const Logger &runLog()
{
    static const Logger logger = Logger::make(QStringLiteral("VantrelChatUI"));
    return logger;
}

QString orNil(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("nil");
}

bool isTerminalState(const QString &state)
{
    return state == QStringLiteral("final") || state == QStringLiteral("aborted") || state == QStringLiteral("error");
}
} // namespace

// ---- public operations -------------------------------------------------------------------------

void VantrelChatViewModel::send()
{
    runDetached(
        [](QPointer<VantrelChatViewModel> self) -> QCoro::Task<void> {
            co_await self->prepareSendReadinessIfNeeded(false);
            if (self)
                co_await self->performSend();
        }(this),
        QStringLiteral("Chat: send"));
}

void VantrelChatViewModel::sendEnsureReady()
{
    send();
}

void VantrelChatViewModel::sendMessageDirectly(const QString &text)
{
    runDetached(
        [](QPointer<VantrelChatViewModel> self, QString text) -> QCoro::Task<void> {
            co_await self->prepareSendReadinessIfNeeded(false);
            if (!self)
                co_return;
            self->setInput(text);
            co_await self->performSend();
            if (self)
                self->setInput(QString());
        }(this, text),
        QStringLiteral("Chat: send a message directly"));
}

void VantrelChatViewModel::refreshAndSend()
{
    runDetached(
        [](QPointer<VantrelChatViewModel> self) -> QCoro::Task<void> {
            co_await self->prepareSendReadinessIfNeeded(true);
            if (self)
                co_await self->performSend();
        }(this),
        QStringLiteral("Chat: refresh and send"));
}

void VantrelChatViewModel::appendOptimisticUserMessage(const QString &text)
{
    VantrelChatMessage message;
    message.role = QStringLiteral("user");
    message.content = { VantrelChatMessageContent::textPart(text) };
    message.timestamp = double(now());
    QList<VantrelChatMessage> messages = m_messages;
    messages.append(std::move(message));
    setMessages(std::move(messages));
}

void VantrelChatViewModel::abort()
{
    runDetached(performAbort(), QStringLiteral("Chat: abort the run"));
}

void VantrelChatViewModel::resetSession()
{
    runDetached(performReset(), QStringLiteral("Chat: reset the session"));
}

// ---- send --------------------------------------------------------------------------------------

QCoro::Task<void> VantrelChatViewModel::prepareSendReadinessIfNeeded(bool forceRefresh)
{
    QPointer<VantrelChatViewModel> self(this);
    if (!forceRefresh && m_hasBootstrapped && m_healthOK)
        co_return;
    co_await bootstrap();
    if (!self || m_healthOK)
        co_return;
    QTimer delay;
    delay.setSingleShot(true);
    delay.start(int(m_options.readinessRetryDelayMs));
    co_await qCoro(delay).waitForTimeout();
    if (!self)
        co_return;
    co_await bootstrap();
}

QCoro::Task<void> VantrelChatViewModel::performSend()
{
    QPointer<VantrelChatViewModel> self(this);
    auto transport = m_transport;
    if (m_isSending)
        co_return;
    const QString text = m_input.trimmed();
    if (text.isEmpty() && attachments().isEmpty())
        co_return;
    if (resetTriggers.contains(text.toLower())) {
        setInput(QString());
        co_await performReset();
        co_return;
    }
    const QString sessionKey = m_sessionKey;
    if (!m_healthOK) {
        setErrorText(QStringLiteral("Still connecting to the gateway. Vantrel will keep retrying automatically."));
        co_return;
    }

    setIsSending(true);
    setErrorText(std::nullopt);
    const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString messageText = text.isEmpty() ? QStringLiteral("See attached.") : text;
    const QString thinking = m_thinkingLevel;
    m_runs->forgetEndedRuns();
    m_runs->addPendingRun(runId);
    setPendingToolCallsById({});
    setStreamingAssistantText(std::nullopt);

    const bool alreadyShown = !m_messages.isEmpty() && m_messages.last().role == QStringLiteral("user")
        && !m_messages.last().content.isEmpty()
        && m_messages.last().content.first().text == std::optional<QString>(messageText);

    QList<VantrelChatAttachmentPayload> payloads;
    QList<VantrelChatMessageContent> parts = { VantrelChatMessageContent::textPart(messageText) };
    for (const auto &attachment : attachments()) {
        VantrelChatAttachmentPayload payload { attachment.type, attachment.mimeType, attachment.fileName,
            QString::fromLatin1(attachment.data.toBase64()) };
        VantrelChatMessageContent part;
        part.type = payload.type;
        part.mimeType = payload.mimeType;
        part.fileName = payload.fileName;
        part.content = AnyCodable(payload.content);
        parts.append(std::move(part));
        payloads.append(std::move(payload));
    }
    if (!alreadyShown) {
        VantrelChatMessage local;
        local.role = QStringLiteral("user");
        local.content = std::move(parts);
        local.timestamp = double(now());
        QList<VantrelChatMessage> messages = m_messages;
        messages.append(std::move(local));
        setMessages(std::move(messages));
    }
    setInput(QString());
    setAttachments({});

    co_await waitForPendingModelPatches(sessionKey);
    if (!self)
        co_return;

    std::optional<VantrelChatSendResponse> response;
    std::exception_ptr error;
    try {
        response = co_await transport->sendMessage(sessionKey, messageText, thinking, runId, payloads);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (response) {
        if (response->runId != runId) {
            m_runs->clearPendingRun(runId);
            // The gateway may already have finished the run it named; waiting for it would
            // only end in a false time-out.
            if (!m_runs->endedRecently(response->runId))
                m_runs->addPendingRun(response->runId);
        }
    } else {
        m_runs->clearPendingRun(runId);
        const QString description = describeChatError(error);
        setErrorText(description);
        runLog().error(QStringLiteral("chat.send failed"), { { QStringLiteral("error"), description } });
    }
    m_runs->forgetEndedRuns();
    setIsSending(false);
}

// ---- events ------------------------------------------------------------------------------------

void VantrelChatViewModel::handleTransportEvent(const VantrelChatTransportEvent &event)
{
    std::visit(
        [this](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, VantrelChatTransportEvent::Health>) {
                const bool wasHealthy = m_healthOK;
                setHealthOK(value.ok);
                if (!wasHealthy && value.ok && m_hasBootstrapped)
                    runDetached(bootstrap(), QStringLiteral("Chat: start up"));
            } else if constexpr (std::is_same_v<T, VantrelChatEventPayload>) {
                debugLog(QStringLiteral("transport event: chat (state=") + orNil(value.state) + QLatin1Char(')'));
                handleChatEvent(value);
            } else if constexpr (std::is_same_v<T, VantrelAgentEventPayload>) {
                debugLog(QStringLiteral("transport event: agent (stream=") + value.stream + QLatin1Char(')'));
                handleAgentEvent(value);
            } else if constexpr (std::is_same_v<T, VantrelChatTransportEvent::Tick>) {
                runDetached(pollHealthIfNeeded(false, std::nullopt), QStringLiteral("Chat: check gateway health"));
            } else {
                setErrorText(std::nullopt);
                clearPendingRuns(std::nullopt);
                runDetached(
                    [](QPointer<VantrelChatViewModel> self) -> QCoro::Task<void> {
                        co_await self->refreshHistoryAfterRun();
                        if (self)
                            co_await self->pollHealthIfNeeded(true, std::nullopt);
                    }(this),
                    QStringLiteral("Chat: reload history after a run ended"));
            }
        },
        event.value);
}

void VantrelChatViewModel::handleChatEvent(const VantrelChatEventPayload &payload)
{
    const bool isOurRun = payload.runId && m_runs->runs().count(*payload.runId);
    QStringList pending;
    for (const auto &run : m_runs->runs())
        pending.append(run);
    debugLog(
        QStringLiteral("handleChatEvent state=%1 runId=%2 isOurRun=%3 pendingRuns=%4 sessionKey=%5 ourSessionKey=%6")
            .arg(orNil(payload.state), orNil(payload.runId),
                isOurRun ? QStringLiteral("true") : QStringLiteral("false"), pending.join(QLatin1Char(',')),
                orNil(payload.sessionKey), m_sessionKey));

    const bool sessionMatches
        = !payload.sessionKey || ChatHistoryMessages::matchesCurrentSessionKey(*payload.sessionKey, m_sessionKey);
    if (!sessionMatches && !isOurRun) {
        debugLog(QStringLiteral("DROPPED: session key mismatch"));
        return;
    }
    if (!isOurRun && payload.state != std::optional<QString>(QStringLiteral("delta"))) {
        debugLog(
            QStringLiteral("DROPPED: not our run and state!=delta (state=") + orNil(payload.state) + QLatin1Char(')'));
        if (payload.state && isTerminalState(*payload.state)) {
            if (payload.runId && m_isSending)
                m_runs->rememberEndedRun(*payload.runId);
            setStreamingAssistantText(std::nullopt);
            setPendingToolCallsById({});
            runDetached(refreshHistoryAfterRun(), QStringLiteral("Chat: reload history after a run"));
        }
        return;
    }
    if (!payload.state)
        return;
    const QString &state = *payload.state;
    if (state == QStringLiteral("delta")) {
        if (!payload.message)
            return;
        const AnyCodable *content = payload.message->find(QStringLiteral("content"));
        if (!content || !content->isArray() || content->asArray().empty())
            return;
        const AnyCodable &first = content->asArray().front();
        const AnyCodable *text = first.find(QStringLiteral("text"));
        if (text && text->isString() && !text->asString().isEmpty())
            setStreamingAssistantText(text->asString());
        return;
    }
    if (isTerminalState(state)) {
        if (state == QStringLiteral("error"))
            setErrorText(payload.errorMessage.value_or(QStringLiteral("Chat failed")));
        m_runs->clearPendingRun(*payload.runId);
        setPendingToolCallsById({});
        setStreamingAssistantText(std::nullopt);
        runDetached(refreshHistoryAfterRun(), QStringLiteral("Chat: reload history after a run"));
    }
}

void VantrelChatViewModel::handleAgentEvent(const VantrelAgentEventPayload &payload)
{
    // Agent events carry only their run id, so they are matched against the runs this
    // surface waits for; a transcript's session id never equals a run id.
    if (!m_runs->runs().count(payload.runId))
        return;
    const auto field = [&](const char *key) -> const AnyCodable * {
        const auto it = payload.data.find(QString::fromUtf8(key));
        return it == payload.data.end() ? nullptr : &it->second;
    };
    if (payload.stream == QStringLiteral("assistant")) {
        const AnyCodable *text = field("text");
        if (text && text->isString())
            setStreamingAssistantText(text->asString());
        return;
    }
    if (payload.stream != QStringLiteral("tool"))
        return;
    const AnyCodable *phase = field("phase");
    const AnyCodable *name = field("name");
    const AnyCodable *toolCallId = field("toolCallId");
    if (!phase || !phase->isString() || !name || !name->isString() || !toolCallId || !toolCallId->isString())
        return;
    if (phase->asString() == QStringLiteral("start")) {
        auto calls = m_pendingToolCallsById;
        VantrelChatPendingToolCall call;
        call.toolCallId = toolCallId->asString();
        call.name = name->asString();
        if (const AnyCodable *args = field("args"))
            call.args = *args;
        call.startedAt = payload.ts ? double(*payload.ts) : double(now());
        calls.insert_or_assign(call.toolCallId, call);
        setPendingToolCallsById(std::move(calls));
    } else if (phase->asString() == QStringLiteral("result")) {
        if (!m_pendingToolCallsById.count(toolCallId->asString()))
            return;
        auto calls = m_pendingToolCallsById;
        calls.erase(toolCallId->asString());
        setPendingToolCallsById(std::move(calls));
    }
}

QCoro::Task<void> VantrelChatViewModel::refreshHistoryAfterRun()
{
    QPointer<VantrelChatViewModel> self(this);
    auto transport = m_transport;
    const QString sessionKey = m_sessionKey;
    std::optional<VantrelChatHistoryPayload> history;
    std::exception_ptr error;
    try {
        history = co_await transport->requestHistory(sessionKey);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (!history) {
        runLog().error(
            QStringLiteral("refresh history failed"), { { QStringLiteral("error"), describeChatError(error) } });
        co_return;
    }
    applyHistory(*history);
}

// ---- abort and reset ---------------------------------------------------------------------------

QCoro::Task<void> VantrelChatViewModel::performAbort()
{
    QPointer<VantrelChatViewModel> self(this);
    auto transport = m_transport;
    if (m_runs->runs().empty() || m_isAborting)
        co_return;
    setIsAborting(true);
    const std::set<QString> runs = m_runs->runs();
    for (const QString &runId : runs) {
        try {
            co_await transport->abortRun(m_sessionKey, runId);
        } catch (...) {
            // The run is given up locally either way.
        }
        if (!self)
            co_return;
        m_runs->clearPendingRun(runId);
    }
    if (!m_runs->runs().empty())
        clearPendingRuns(std::nullopt);
    setStreamingAssistantText(std::nullopt);
    setIsAborting(false);
}

QCoro::Task<void> VantrelChatViewModel::performReset()
{
    QPointer<VantrelChatViewModel> self(this);
    auto transport = m_transport;
    setIsLoading(true);
    setErrorText(std::nullopt);
    std::exception_ptr error;
    try {
        co_await transport->resetSession(m_sessionKey);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (!error) {
        co_await bootstrap();
        if (self)
            setIsLoading(false);
        co_return;
    }
    const QString description = describeChatError(error);
    setErrorText(description);
    runLog().error(QStringLiteral("session reset failed"), { { QStringLiteral("error"), description } });
    setIsLoading(false);
}

} // namespace vantrel::chat
