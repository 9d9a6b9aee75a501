#pragma once

#include <QString>

#include <exception>

namespace vantrel::chat {

// What a chat transport throws from its coroutines. The view model shows message() as the
// surface's error line, so it must be fit for the user.
class VantrelChatTransportError : public std::exception
{
public:
    explicit VantrelChatTransportError(
        QString message, QString domain = QStringLiteral("VantrelChatTransport"), int code = 0)
        : m_message(std::move(message))
        , m_domain(std::move(domain))
        , m_code(code)
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const { return m_message; }
    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_domain;
    int m_code = 0;
    QByteArray m_utf8;
};

// The user-facing text of any exception a transport may throw.
QString describeChatError(const std::exception_ptr &error);

} // namespace vantrel::chat
