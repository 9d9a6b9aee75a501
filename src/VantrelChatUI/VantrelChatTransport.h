#pragma once
// The only road from a chat surface to the gateway. An implementation must provide the four
// pure operations; the others have defaults that fail with a fixed text (or, for
// setActiveSessionKey, succeed doing nothing). Operations may be called concurrently.

#include "ChatEventRecords.h"
#include "ChatSessionRecords.h"
#include "VantrelChatTransportError.h"
#include "VantrelChatTransportEvent.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace vantrel::chat {

class VantrelChatTransport
{
public:
    virtual ~VantrelChatTransport() = default;

    virtual QCoro::Task<VantrelChatHistoryPayload> requestHistory(QString sessionKey) = 0;
    virtual QCoro::Task<QList<VantrelChatModelChoice>> listModels();
    virtual QCoro::Task<VantrelChatSendResponse> sendMessage(QString sessionKey, QString message, QString thinking,
        QString idempotencyKey, QList<VantrelChatAttachmentPayload> attachments)
        = 0;
    virtual QCoro::Task<void> abortRun(QString sessionKey, QString runId);
    virtual QCoro::Task<VantrelChatSessionsListResponse> listSessions(std::optional<int> limit);
    virtual QCoro::Task<void> setSessionModel(QString sessionKey, std::optional<QString> model);
    virtual QCoro::Task<void> setSessionThinking(QString sessionKey, QString thinkingLevel);
    virtual QCoro::Task<bool> requestHealth(int timeoutMs) = 0;
    // A new, independent subscription per call; the caller owns it.
    virtual std::unique_ptr<VantrelChatEventStream> events() = 0;
    virtual QCoro::Task<void> setActiveSessionKey(QString sessionKey);
    virtual QCoro::Task<void> resetSession(QString sessionKey);
    virtual QCoro::Task<QByteArray> request(QString method, AnyCodable::Object params);
};

} // namespace vantrel::chat
