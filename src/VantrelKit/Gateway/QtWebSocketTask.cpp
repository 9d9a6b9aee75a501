#include "VantrelKit/Gateway/QtWebSocketTask.h"

#include <QAbstractSocket>
#include <QTimer>

namespace vantrel {

void QtWebSocketTask::sendWithoutDelay(QWebSocket &socket)
{
    // Small frames (a request, a reply) leave at once instead of waiting for the peer's
    // acknowledgement of earlier data: with a stream of events on the same connection, Nagle's
    // algorithm against delayed acknowledgements held a reply back for tens of milliseconds.
    // QWebSocket keeps its TCP (or TLS) socket as a child and offers no option of its own.
    for (QAbstractSocket *tcp : socket.findChildren<QAbstractSocket *>())
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

QtWebSocketTask::QtWebSocketTask(const QUrl &url, QObject *parent)
    : m_url(url)
{
    setParent(parent);
    m_socket.setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_socket.setMaxAllowedIncomingFrameSize(maxMessageBytes);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        deliver({ bytes, true });
    });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        deliver({ text.toUtf8(), false });
    });
    connect(&m_socket, &QWebSocket::pong, this, [this] { ponged(); });
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError error) {
            if (m_state == State::canceling)
                return; // cancel() reports the failure itself
            m_state = State::completed;
            fail(GatewayTransportError(
                QString::fromLatin1(GatewayTransportError::socketDomain), int(error), m_socket.errorString()));
        });
    connect(&m_socket, &QWebSocket::connected, this, [this] {
        m_opened = true;
        sendWithoutDelay(m_socket);
    });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        if (m_state == State::canceling)
            return;
        m_state = State::completed;
        // A socket that never opened reports why (refused, host not found, ...) rather than a
        // close code, so callers can tell an unreachable gateway from a dropped connection.
        if (!m_opened && m_socket.error() != QAbstractSocket::UnknownSocketError) {
            fail(GatewayTransportError(QString::fromLatin1(GatewayTransportError::socketDomain), int(m_socket.error()),
                m_socket.errorString()));
            return;
        }
        QString text = QStringLiteral("socket closed (code %1)").arg(int(m_socket.closeCode()));
        if (!m_socket.closeReason().isEmpty())
            text += QStringLiteral(": ") + m_socket.closeReason();
        fail(GatewayTransportError(
            QString::fromLatin1(GatewayTransportError::socketDomain), int(m_socket.closeCode()), text));
    });
}

QtWebSocketTask::QtWebSocketTask(const QUrl &url, const Configure &configure, QObject *parent)
    : QtWebSocketTask(url, parent)
{
    if (configure)
        configure(m_socket);
}

void QtWebSocketTask::resume()
{
    if (m_state != State::suspended)
        return;
    m_state = State::running;
    m_socket.open(QNetworkRequest(m_url));
}

void QtWebSocketTask::cancel(int closeCode, const QByteArray &reason)
{
    if (m_state == State::completed || m_state == State::canceling)
        return;
    m_state = State::canceling;
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.close(QWebSocketProtocol::CloseCode(closeCode), QString::fromUtf8(reason));
    else
        m_socket.abort();
    // Reported from the event loop, as a socket would: the canceller finishes its own steps first.
    QTimer::singleShot(0, this, [this, closeCode] {
        m_state = State::completed;
        fail(GatewayTransportError(QString::fromLatin1(GatewayTransportError::socketDomain), closeCode, QString()));
    });
}

void QtWebSocketTask::send(const QByteArray &bytes)
{
    if (m_state != State::running || m_socket.state() != QAbstractSocket::ConnectedState)
        throw GatewayTransportError(
            QString::fromLatin1(GatewayTransportError::socketDomain), 0, QStringLiteral("socket is not connected"));
    if (m_socket.sendBinaryMessage(bytes) != bytes.size())
        throw GatewayTransportError(QString::fromLatin1(GatewayTransportError::socketDomain), 0,
            QStringLiteral("socket did not take the message"));
}

void QtWebSocketTask::sendPing()
{
    m_socket.ping();
}

WebSocketTaskBox QtWebSocketSession::makeWebSocketTask(const QUrl &url)
{
    return WebSocketTaskBox(new QtWebSocketTask(url));
}

} // namespace vantrel
