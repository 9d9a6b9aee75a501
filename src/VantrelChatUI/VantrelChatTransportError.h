#pragma once

#include "VantrelKit/Errors/VantrelError.h"

namespace vantrel::chat {

// What a chat transport throws from its coroutines. The view model shows message() as the
// surface's error line, so it must be fit for the user.
class VantrelChatTransportError : public VantrelError
{
public:
    explicit VantrelChatTransportError(
        QString message, QString domain = QStringLiteral("VantrelChatTransport"), int code = 0)
        : VantrelError(message)
        , m_message(std::move(message))
        , m_domain(std::move(domain))
        , m_code(code)
    {
    }

    QString message() const override { return m_message; }
    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }

private:
    QString m_message;
    QString m_domain;
    int m_code = 0;
};

// The user-facing text of any exception a transport may throw; "Unknown error" when it has none.
QString describeChatError(const std::exception_ptr &error);

} // namespace vantrel::chat
