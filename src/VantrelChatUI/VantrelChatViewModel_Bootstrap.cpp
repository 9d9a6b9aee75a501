// Loading a session (bootstrap, session switch), the health poll and cloud conversations.
#include "VantrelChatViewModel.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Logging/Logger.h"

namespace vantrel::chat {

namespace {
const Logger &chatLog()
{
    static const Logger logger = Logger::make(QStringLiteral("VantrelChatUI"));
    return logger;
}
QString cloudFailureText()
{
    return QStringLiteral("Could not load cloud conversation");
}
} // namespace

void VantrelChatViewModel::load()
{
    if (!m_hasBootstrapped)
        runDetached(bootstrap(), QStringLiteral("Chat: start up"));
}

void VantrelChatViewModel::refresh()
{
    runDetached(bootstrap(), QStringLiteral("Chat: start up"));
}

void VantrelChatViewModel::switchSession(const QString &sessionKey)
{
    runDetached(performSwitchSession(sessionKey), QStringLiteral("Chat: switch session"));
}

QCoro::Task<void> VantrelChatViewModel::bootstrap()
{
    QPointer<VantrelChatViewModel> self(this);
    auto transport = m_transport;
    const quint64 requestID = ++m_nextBootstrapRequestID;
    m_latestBootstrapRequestID = requestID;
    const auto isLatest = [&] { return self && m_latestBootstrapRequestID == requestID; };

    setIsLoading(true);
    setErrorText(std::nullopt);
    setHealthOK(false);
    clearPendingRuns(std::nullopt);
    setPendingToolCallsById({});
    setStreamingAssistantText(std::nullopt);
    setSessionId(std::nullopt);

    const QString sessionKey = m_sessionKey;
    try {
        co_await transport->setActiveSessionKey(sessionKey);
    } catch (...) {
    }
    if (!self)
        co_return;

    std::optional<VantrelChatHistoryPayload> history;
    std::exception_ptr error;
    try {
        history = co_await transport->requestHistory(sessionKey);
    } catch (...) {
        error = std::current_exception();
    }
    if (!isLatest())
        co_return; // a newer bootstrap owns the state, isLoading included
    if (history) {
        applyHistory(*history);
    } else {
        setMessages({});
        chatLog().info(QStringLiteral("history fetch skipped"),
            { { QStringLiteral("session"), sessionKey }, { QStringLiteral("error"), describeChatError(error) } });
    }

    co_await pollHealthIfNeeded(true, requestID);
    if (!isLatest())
        co_return;
    setErrorText(std::nullopt);
    setHasBootstrapped(true);
    runDetached(fetchSessions(50, requestID), QStringLiteral("Chat: fetch sessions"));
    runDetached(fetchModels(requestID), QStringLiteral("Chat: fetch models"));
    setIsLoading(false);
}

QCoro::Task<void> VantrelChatViewModel::performSwitchSession(QString sessionKey)
{
    const QString key = sessionKey.trimmed();
    if (key.isEmpty() || key == m_sessionKey)
        co_return;
    setSessionKey(key);
    setModelSelectionID(defaultModelSelectionID);
    setMessages({});
    setHasBootstrapped(false);
    co_await bootstrap();
}

QCoro::Task<void> VantrelChatViewModel::pollHealthIfNeeded(bool force, std::optional<quint64> bootstrapRequestID)
{
    QPointer<VantrelChatViewModel> self(this);
    auto transport = m_transport;
    const qint64 current = now();
    // A clock that went back also counts as too soon.
    if (!force && m_lastHealthPollAt && current - *m_lastHealthPollAt < m_options.healthPollSpacingMs)
        co_return;
    m_lastHealthPollAt = current;
    bool ok = false;
    try {
        ok = co_await transport->requestHealth(m_options.healthTimeoutMs);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (bootstrapRequestID && *bootstrapRequestID != m_latestBootstrapRequestID)
        co_return;
    setHealthOK(ok);
}

void VantrelChatViewModel::loadCloudChat(const QString &chatId)
{
    setMessages({});
    setInput(QString());
    setErrorText(std::nullopt);
    setStreamingAssistantText(std::nullopt);
    setHasBootstrapped(false);
    const quint64 requestID = ++m_nextBootstrapRequestID;
    m_latestBootstrapRequestID = requestID;
    runDetached(performLoadCloudChat(chatId, requestID), QStringLiteral("Chat: load a cloud chat"));
}

QCoro::Task<void> VantrelChatViewModel::performLoadCloudChat(QString chatId, quint64 requestID)
{
    QPointer<VantrelChatViewModel> self(this);
    auto transport = m_transport;
    const QString failure = cloudFailureText();
    std::optional<QByteArray> bytes;
    AnyCodable::Object params;
    params.emplace(QString::fromUtf8("chatId"), AnyCodable(chatId));
    try {
        bytes = co_await transport->request(QString::fromUtf8("sync.messages"), std::move(params));
    } catch (...) {
    }
    if (!self || m_latestBootstrapRequestID != requestID)
        co_return;
    if (!bytes) {
        setErrorText(failure);
        co_return;
    }
    const auto response = protocol::decodeJson<VantrelCloudMessagesResponse>(*bytes);
    if (!response) {
        setErrorText(failure);
        co_return;
    }
    QList<VantrelChatMessage> messages;
    messages.reserve(response->messages.size());
    for (const auto &cloud : response->messages) {
        VantrelChatMessage message;
        message.role = cloud.role;
        message.content = { VantrelChatMessageContent::textPart(cloud.content) };
        message.timestamp = cloud.createdAt ? *cloud.createdAt : double(now());
        messages.append(std::move(message));
    }
    setMessages(std::move(messages));
}

} // namespace vantrel::chat
