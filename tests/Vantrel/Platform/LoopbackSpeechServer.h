#pragma once
// A loopback HTTP server that plays the hosted speech service: it answers every request with
// the scripted answer (a status and chunked body, or a truncated one) and records what it
// received. Used by the speech client's tests and by talk mode's end-to-end test.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <map>

namespace vantrel::test {

struct SpeechServerRequest
{
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// One scripted answer per request.
struct SpeechServerAnswer
{
    int status = 200;
    QList<QByteArray> chunks; // sent with chunked transfer encoding
    bool truncate = false; // announce more than is sent, then close
};

class LoopbackSpeechServer : public QObject
{
public:
    LoopbackSpeechServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())); }

    QList<SpeechServerRequest> received;
    SpeechServerAnswer answer;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        SpeechServerRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const int length = request.headers.value("content-length").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.clear();
        received.append(request);
        respond(socket);
    }

    void respond(QTcpSocket *socket)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
        if (answer.truncate) {
            out += "Content-Type: audio/pcm\r\nContent-Length: 1000\r\n\r\n" + QByteArray(100, 'a');
            socket->write(out);
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        out += "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (const QByteArray &chunk : answer.chunks)
            out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        out += "0\r\n\r\n";
        socket->write(out);
        socket->flush();
        socket->disconnectFromHost();
    }

    QTcpServer server;
    std::map<QTcpSocket *, QByteArray> buffers;
};

} // namespace vantrel::test
