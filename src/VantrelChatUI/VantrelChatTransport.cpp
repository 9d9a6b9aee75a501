#include "VantrelChatTransport.h"

namespace vantrel::chat {

namespace {
[[noreturn]] void unsupported(const char *text)
{
    throw VantrelChatTransportError(QString::fromUtf8(text));
}
} // namespace

QString describeChatError(const std::exception_ptr &error)
{
    return describeError(error, QStringLiteral("Unknown error"));
}

QCoro::Task<QList<VantrelChatModelChoice>> VantrelChatTransport::listModels()
{
    unsupported("models.list not supported by this transport");
    co_return {};
}

QCoro::Task<void> VantrelChatTransport::abortRun(QString, QString)
{
    unsupported("chat.abort not supported by this transport");
    co_return;
}

QCoro::Task<VantrelChatSessionsListResponse> VantrelChatTransport::listSessions(std::optional<int>)
{
    unsupported("sessions.list not supported by this transport");
    co_return {};
}

QCoro::Task<void> VantrelChatTransport::setSessionModel(QString, std::optional<QString>)
{
    unsupported("sessions.patch(model) not supported by this transport");
    co_return;
}

QCoro::Task<void> VantrelChatTransport::setSessionThinking(QString, QString)
{
    unsupported("sessions.patch(thinkingLevel) not supported by this transport");
    co_return;
}

QCoro::Task<void> VantrelChatTransport::setActiveSessionKey(QString)
{
    co_return;
}

QCoro::Task<void> VantrelChatTransport::resetSession(QString)
{
    unsupported("sessions.reset not supported by this transport");
    co_return;
}

QCoro::Task<QByteArray> VantrelChatTransport::request(QString, AnyCodable::Object)
{
    unsupported("generic request not supported by this transport");
    co_return {};
}

} // namespace vantrel::chat
