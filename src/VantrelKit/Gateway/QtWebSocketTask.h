#pragma once
// The WebSocket task and session over Qt WebSockets (the channel's default).

#include "VantrelKit/Gateway/WebSocketTasking.h"

#include <QNetworkRequest>
#include <QWebSocket>

#include <functional>

namespace vantrel {

class QtWebSocketTask : public WebSocketTasking
{
    Q_OBJECT
public:
    static constexpr qint64 maxMessageBytes = 16 * 1024 * 1024;

    // Adjusts the socket before it opens (TLS settings, handshake checks).
    using Configure = std::function<void(QWebSocket &socket)>;

    explicit QtWebSocketTask(const QUrl &url, QObject *parent = nullptr);
    QtWebSocketTask(const QUrl &url, const Configure &configure, QObject *parent = nullptr);

    State state() const override { return m_state; }
    void resume() override;
    void cancel(int closeCode, const QByteArray &reason = {}) override;
    void send(const QByteArray &bytes) override;
    void sendPing() override;

    QWebSocket &socket() { return m_socket; }
    // Turns Nagle's algorithm off on the socket's TCP connection (once it is open).
    static void sendWithoutDelay(QWebSocket &socket);

private:
    QUrl m_url;
    QWebSocket m_socket;
    State m_state = State::suspended;
    bool m_opened = false; // the handshake completed at least once
};

class QtWebSocketSession : public WebSocketSessioning
{
public:
    WebSocketTaskBox makeWebSocketTask(const QUrl &url) override;
};

} // namespace vantrel
