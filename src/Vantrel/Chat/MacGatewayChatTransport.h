#pragma once
// The app's chat transport: every chat surface (panel, main window, onboarding, export) reaches
// the gateway through one of these, over the shared GatewayConnection.
//
// Holds no state of its own beyond which connection it talks to (the shared one unless a test
// gives another); the hello, subscribers and retries live in the connection. Each operation is
// one request; failures are the connection's own errors, thrown unchanged (GatewayConnection.h),
// except listModels() (an empty list) and events() (a failed refresh is logged, the
// subscription is still made). Used on the main thread.

#include "VantrelChatUI/VantrelChatTransport.h"
#include "VantrelKit/Gateway/GatewayPush.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/ModelsSkillsRecords.h"

#include <QPointer>

namespace vantrel {

class GatewayConnection;

class MacGatewayChatTransport : public chat::VantrelChatTransport
{
public:
    // Over GatewayConnection::shared().
    MacGatewayChatTransport();
    // Over another connection (tests); operations fail once it is gone.
    explicit MacGatewayChatTransport(GatewayConnection &connection);

    QCoro::Task<chat::VantrelChatHistoryPayload> requestHistory(QString sessionKey) override;
    QCoro::Task<QList<chat::VantrelChatModelChoice>> listModels() override;
    QCoro::Task<chat::VantrelChatSendResponse> sendMessage(QString sessionKey, QString message, QString thinking,
        QString idempotencyKey, QList<chat::VantrelChatAttachmentPayload> attachments) override;
    QCoro::Task<void> abortRun(QString sessionKey, QString runId) override;
    QCoro::Task<chat::VantrelChatSessionsListResponse> listSessions(std::optional<int> limit) override;
    QCoro::Task<void> setSessionModel(QString sessionKey, std::optional<QString> model) override;
    QCoro::Task<void> setSessionThinking(QString sessionKey, QString thinkingLevel) override;
    QCoro::Task<bool> requestHealth(int timeoutMs) override;
    std::unique_ptr<chat::VantrelChatEventStream> events() override;
    QCoro::Task<void> setActiveSessionKey(QString sessionKey) override;
    QCoro::Task<void> resetSession(QString sessionKey) override;
    QCoro::Task<QByteArray> request(QString method, protocol::AnyCodable::Object params) override;

    // One push as the chat's event, or nothing for pushes chat does not follow (or cannot read).
    static std::optional<chat::VantrelChatTransportEvent> mapPushToTransportEvent(const GatewayPush &push);
    // The model picker's fixed, branded entries built from the gateway's list (at most three).
    static QList<chat::VantrelChatModelChoice> brandedModelChoices(const QList<protocol::ModelChoice> &models);
    // How the stream trace names a push: "snapshot", "event(<name>)", "seqGap(<a>-><b>)".
    static QString describePush(const GatewayPush &push);

    // The chat window's log ("ai.vantrel::WebChatWindow").
    static const Logger &logger();

    // Time limits of the requests, in milliseconds.
    static constexpr int listModelsTimeoutMs = 15000;
    static constexpr int sendTimeoutMs = 30000;
    static constexpr int abortTimeoutMs = 10000;
    static constexpr int listSessionsTimeoutMs = 15000;
    static constexpr int mainSessionKeyTimeoutMs = 3000;
    static constexpr int patchTimeoutMs = 15000;
    static constexpr int resetTimeoutMs = 10000;
    static constexpr int requestTimeoutMs = 15000;
    static constexpr std::size_t subscriptionBuffer = 100;

private:
    GatewayConnection &connection() const;

    bool m_usesShared = true;
    QPointer<GatewayConnection> m_connection;
};

} // namespace vantrel
