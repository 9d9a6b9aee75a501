#pragma once
// A loopback TCP relay that makes a peer slow: it holds each new connection for a while before
// it connects it to the real server behind it, and can hold back the server's first answer too.
// It plays a gateway on a loaded machine, a login over a slow network or a host that looks up
// names before it answers; the peers on both sides are real. Header-only, for tests.
//
// The relay lives on the thread that made it and does its work in that thread's event loop, so a
// test waits on it with an event loop running (WaitUntil), never by blocking.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

namespace vantrel::test {

class SlowRelay : public QTcpServer
{
public:
    // upstreamPort: the real server on 127.0.0.1. connectDelay: how long each new connection is
    // held before the relay connects it onwards (what the client sent meanwhile is kept and passed
    // on). answerDelay: how long the server's first bytes are held once it is connected.
    explicit SlowRelay(quint16 upstreamPort, std::chrono::milliseconds connectDelay,
        std::chrono::milliseconds answerDelay = std::chrono::milliseconds(0), QObject *parent = nullptr)
        : QTcpServer(parent)
        , m_upstreamPort(upstreamPort)
        , m_connectDelay(connectDelay)
        , m_answerDelay(answerDelay)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = nextPendingConnection())
                relay(client);
        });
    }

    quint16 port() const { return serverPort(); }
    // Connections accepted so far (each start of a client counts once).
    int connectionsAccepted() const { return m_accepted; }
    // Connections that reached the server behind the relay.
    int connectionsRelayed() const { return m_relayed; }

    // For connections accepted from now on.
    void setConnectDelay(std::chrono::milliseconds delay) { m_connectDelay = delay; }
    void setAnswerDelay(std::chrono::milliseconds delay) { m_answerDelay = delay; }
    void setUpstreamPort(quint16 port) { m_upstreamPort = port; }

private:
    // One client's connection and the one onwards, owned by the client's socket.
    class Link : public QObject
    {
    public:
        Link(SlowRelay *relay, QTcpSocket *client, std::chrono::milliseconds answerDelay)
            : QObject(client)
            , m_client(client)
            , m_upstream(new QTcpSocket(this))
            , m_answerHeld(answerDelay.count() > 0)
        {
            connect(client, &QTcpSocket::readyRead, this, [this] {
                const QByteArray data = m_client->readAll();
                if (m_upstream->state() == QAbstractSocket::ConnectedState)
                    m_upstream->write(data);
                else
                    m_fromClient.append(data);
            });
            connect(client, &QTcpSocket::disconnected, this, [this] {
                m_upstream->disconnectFromHost();
                m_client->deleteLater();
            });
            connect(m_upstream, &QTcpSocket::connected, this, [this, relay, answerDelay] {
                ++relay->m_relayed;
                m_reached = true;
                m_upstream->write(m_fromClient);
                m_fromClient.clear();
                if (m_answerHeld)
                    QTimer::singleShot(answerDelay, this, [this] {
                        m_answerHeld = false;
                        m_client->write(m_fromServer);
                        m_fromServer.clear();
                        if (m_upstreamClosed)
                            m_client->disconnectFromHost();
                    });
            });
            connect(m_upstream, &QTcpSocket::readyRead, this, [this] {
                const QByteArray data = m_upstream->readAll();
                if (m_answerHeld)
                    m_fromServer.append(data);
                else
                    m_client->write(data);
            });
            // A server that closes, or cannot be reached, closes the client's connection (after
            // a held answer has gone out).
            const auto closeClient = [this] {
                m_upstreamClosed = true;
                if (!m_answerHeld || !m_reached)
                    m_client->disconnectFromHost();
            };
            connect(m_upstream, &QTcpSocket::disconnected, this, closeClient);
            connect(m_upstream, &QTcpSocket::errorOccurred, this, closeClient);
        }
        void connectOnwards(quint16 port) { m_upstream->connectToHost(QHostAddress::LocalHost, port); }

    private:
        QTcpSocket *m_client;
        QTcpSocket *m_upstream;
        QByteArray m_fromClient;
        QByteArray m_fromServer;
        bool m_answerHeld;
        bool m_upstreamClosed = false;
        bool m_reached = false;
    };

    void relay(QTcpSocket *client)
    {
        ++m_accepted;
        auto *link = new Link(this, client, m_answerDelay);
        const quint16 port = m_upstreamPort;
        QTimer::singleShot(m_connectDelay, link, [link, port] { link->connectOnwards(port); });
    }

    quint16 m_upstreamPort;
    std::chrono::milliseconds m_connectDelay;
    std::chrono::milliseconds m_answerDelay;
    int m_accepted = 0;
    int m_relayed = 0;
};

} // namespace vantrel::test
