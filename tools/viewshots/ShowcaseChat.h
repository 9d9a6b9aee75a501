#pragma once
// What the chat shots share: the development gateway's handlers as an in-memory chat transport
// (its demo sessions and conversation, no network), and a small picture to attach.

#include "DevGateway.h"
#include "VantrelChatUI/VantrelChatTransport.h"

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace vantrel::viewshots {

class InMemoryChatTransport : public chat::VantrelChatTransport
{
public:
    InMemoryChatTransport();

    // Answers a method with the development gateway's handler over `state`.
    protocol::AnyCodable call(const char *method, protocol::AnyCodable::Object params);

    QCoro::Task<chat::VantrelChatHistoryPayload> requestHistory(QString sessionKey) override;
    QCoro::Task<chat::VantrelChatSessionsListResponse> listSessions(std::optional<int> limit) override;
    QCoro::Task<bool> requestHealth(int) override { co_return true; }
    std::unique_ptr<chat::VantrelChatEventStream> events() override;

    devgateway::DevGatewayState state;
};

// A PNG of a diagonal gradient, as a picture the user attached.
QByteArray gradientPng(QSize size, const QColor &from, const QColor &to);

} // namespace vantrel::viewshots
