#pragma once
// The development gateway: a real protocol-3 WebSocket server on loopback.
//
// It sends "connect.challenge", verifies the "connect" request (protocol range, the device
// signature, the shared token or password it was started with, device tokens it issued),
// answers with a full hello, ticks, numbers its events with "seq" per connection, and answers
// methods from the handler table (DevGatewayHandlers.h). Tests script it through the setters
// below. Everything runs on the thread that made it.

#include "DevBrowserControl.h"
#include "DevCanvasHost.h"
#include "DevGatewayAuth.h"
#include "DevGatewayHandlers.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace vantrel::devgateway {

struct DevGatewayOptions
{
    quint16 port = 0; // 0: any free port
    QHostAddress bindAddress = QHostAddress::LocalHost;
    bool allowNonLoopback = false; // refuse to bind elsewhere unless asked
    QString token;
    QString password;
    bool requireDeviceIdentity = false;
    bool issueDeviceTokens = true;
    int tickIntervalMs = 30000;
    QString configPath = QStringLiteral("(memory)");
    // Also run the browser-control stand-in on the port plus 2 (DevBrowserControl.h).
    bool browserControl = false;
};

class DevGateway : public QObject
{
    Q_OBJECT
public:
    explicit DevGateway(DevGatewayOptions options, QObject *parent = nullptr);
    ~DevGateway() override;

    // Starts listening; false (with errorString()) when the port cannot be had.
    bool listen();
    // Starts a gateway on loopback; nothing when it cannot listen.
    static DevGateway *start(quint16 port, const QString &token, const QString &password, QObject *parent = nullptr);

    quint16 port() const;
    QUrl url() const; // ws://127.0.0.1:<port>
    QString errorString() const { return m_error; }
    // The browser-control stand-in, when asked for and its port could be had.
    DevBrowserControl *browserControl() const { return m_browserControl; }
    const DevGatewayOptions &options() const { return m_options; }
    DevGatewayState &state() { return m_state; }

    // ---- scripting ----
    // Frames sent before the challenge, as they are (malformed ones included).
    void setPreChallengeFrames(QList<QByteArray> frames) { m_preChallenge = std::move(frames); }
    void setWithholdChallenge(bool withhold) { m_withholdChallenge = withhold; }
    void setChallengeDelayMs(int ms) { m_challengeDelayMs = ms; }
    // The next `count` connects are refused with this rejection (before any other check).
    void rejectNextConnects(int count, DevGatewayRejection rejection);
    // Replaces the hello policy's "tickIntervalMs" (any JSON value), or restores the real one.
    void setHelloTickInterval(std::optional<protocol::AnyCodable> value) { m_helloTick = std::move(value); }
    // Delays the answers of one method; -1 never answers.
    void setReplyDelay(const QString &method, int ms);
    // The next `count` requests of the method get an "UNAVAILABLE" error.
    void failNextRequests(const QString &method, int count) { m_state.failNext[method] = count; }
    void setTicking(bool ticking);
    // Adds `count` to every connection's next sequence number, or sets it outright.
    void skipSequence(qint64 count);
    void setNextSequence(qint64 next);
    void setRefuseConnections(bool refuse) { m_refuse = refuse; }
    void closeAll(int closeCode, const QString &reason = {});
    void sendRaw(const QByteArray &bytes, bool binary = true);
    void broadcastEvent(const QString &event, const protocol::AnyCodable &payload);
    // The next answer to `method` is followed by this event on the same socket in the same
    // turn of the loop, so both leave in one write and the client reads them together.
    void followNextReplyWithEvent(const QString &method, const QString &event, const protocol::AnyCodable &payload);
    // Sends "node.invoke.request" with this payload (an object, or JSON text of one) to every
    // connection in the node role; the number of nodes it went to.
    int sendNodeInvokeRequest(const protocol::AnyCodable &payload);
    const QList<protocol::AnyCodable> &nodeInvokeResults() const { return m_state.nodeInvokeResults; }
    const QList<protocol::AnyCodable> &nodeEvents() const { return m_state.nodeEvents; }
    void revokeDeviceTokens() { m_deviceTokens.clear(); }
    std::optional<QString> issuedDeviceToken(const QString &deviceId, const QString &role) const;

    // ---- counters ----
    int connectionCount() const { return m_connectionCount; }
    int handshakeCount() const { return m_handshakeCount; }
    int openConnections() const { return int(m_connections.size()); }
    const QList<protocol::AnyCodable> &connectRequests() const { return m_connectRequests; }
    // The methods of the last `receivedMethodsKept` requests, oldest first.
    QStringList receivedMethods() const { return m_receivedMethods; }
    static constexpr qsizetype receivedMethodsKept = 100'000;

Q_SIGNALS:
    void connectionOpened();
    void handshakeCompleted();
    void requestReceived(const QString &method);

private:
    struct Connection
    {
        QPointer<QWebSocket> socket;
        QString nonce;
        bool authed = false;
        QString role;
        qint64 nextSeq = 1;
    };

    QList<QPointer<QWebSocket>> sockets(bool authedOnly) const;
    void onNewConnection();
    void sendChallenge(QWebSocket *socket);
    void onMessage(QWebSocket *socket, const QByteArray &bytes);
    void handleConnect(QWebSocket *socket, Connection &connection, const protocol::RequestFrame &request);
    void handleRequest(QWebSocket *socket, const protocol::RequestFrame &request);
    // "node.invoke" from an operator: forwarded to a connected node; answered when the node's
    // "node.invoke.result" for it arrives.
    void forwardNodeInvoke(QWebSocket *socket, const protocol::RequestFrame &request);
    void completeNodeInvoke(const protocol::AnyCodable &result);
    void sendFrame(QWebSocket *socket, const protocol::AnyCodable &frame);
    void sendResponse(QWebSocket *socket, const QString &id, const DevGatewayReply &reply);
    void answer(QWebSocket *socket, const QString &method, const QString &id, const DevGatewayReply &reply);
    void sendEvent(
        QWebSocket *socket, Connection &connection, const QString &event, const protocol::AnyCodable &payload);
    void tick();
    protocol::AnyCodable helloFor(const Connection &connection, const DevGatewayAccepted &accepted,
        const std::optional<QString> &deviceToken) const;

    DevGatewayOptions m_options;
    DevGatewayState m_state;
    QWebSocketServer *m_server = nullptr;
    // The canvas host the hello advertises (plain HTTP on loopback).
    DevCanvasHost *m_canvasHost = nullptr;
    DevBrowserControl *m_browserControl = nullptr;
    QTimer m_tickTimer;
    QString m_error;
    std::map<QWebSocket *, Connection> m_connections;
    std::map<std::pair<QString, QString>, QString> m_deviceTokens;
    std::map<QString, int> m_replyDelays;
    std::map<QString, std::pair<QString, protocol::AnyCodable>> m_eventsAfterReply; // method -> event
    struct PendingInvoke
    {
        QPointer<QWebSocket> caller;
        QString requestId;
        QString command;
    };
    std::map<QString, PendingInvoke> m_pendingInvokes; // invoke id -> the operator's request

    QList<QByteArray> m_preChallenge;
    bool m_withholdChallenge = false;
    int m_challengeDelayMs = 0;
    int m_rejectCount = 0;
    DevGatewayRejection m_rejection;
    std::optional<protocol::AnyCodable> m_helloTick;
    bool m_refuse = false;
    int m_connectionCount = 0;
    int m_handshakeCount = 0;
    quint64 m_connId = 0;
    QList<protocol::AnyCodable> m_connectRequests;
    QStringList m_receivedMethods;
};

} // namespace vantrel::devgateway
