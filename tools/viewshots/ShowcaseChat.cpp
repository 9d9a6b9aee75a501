#include "ShowcaseChat.h"

#include "DevGatewayChatHandlers.h"
#include "DevGatewayHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace vantrel::viewshots {

using protocol::AnyCodable;

InMemoryChatTransport::InMemoryChatTransport()
{
    devgateway::menu::seedSessions(state);
    devgateway::chatdemo::seedChatDemo(state);
}

AnyCodable InMemoryChatTransport::call(const char *method, AnyCodable::Object params)
{
    const auto reply = devgateway::devGatewayHandlers().at(QString::fromLatin1(method))(state, AnyCodable(params));
    if (const auto *value = std::get_if<AnyCodable>(&reply))
        return *value;
    return AnyCodable();
}

QCoro::Task<chat::VantrelChatHistoryPayload> InMemoryChatTransport::requestHistory(QString sessionKey)
{
    auto payload = protocol::decode<chat::VantrelChatHistoryPayload>(
        call("chat.history", { { QStringLiteral("sessionKey"), sessionKey } }));
    co_return payload.value_or(chat::VantrelChatHistoryPayload { sessionKey, {}, {}, {} });
}

QCoro::Task<chat::VantrelChatSessionsListResponse> InMemoryChatTransport::listSessions(std::optional<int> limit)
{
    AnyCodable::Object params;
    if (limit)
        params[QStringLiteral("limit")] = qint64(*limit);
    auto list = protocol::decode<chat::VantrelChatSessionsListResponse>(call("sessions.list", params));
    co_return list.value_or(chat::VantrelChatSessionsListResponse {});
}

std::unique_ptr<chat::VantrelChatEventStream> InMemoryChatTransport::events()
{
    return std::make_unique<chat::VantrelChatEventStream>();
}

QByteArray gradientPng(QSize size, const QColor &from, const QColor &to)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace vantrel::viewshots
