#pragma once
// The UI-automation bridge's socket: a Unix-domain socket private to this user that takes
// length-framed JSON requests and answers each one.
//
// Framing: a 4-byte big-endian length, then that many bytes of one JSON object. A peer is
// served only when the kernel reports (SO_PEERCRED) that it runs as this user. The socket is
// created 0600 in a 0700 folder. A frame longer than the message limit is answered with an
// error and the connection closed; so is malformed input. A peer that leaves a request
// unfinished (or sends nothing) for the request timeout is cut off.
//
// The automation services behind the bridge do not exist on this platform, so every
// well-formed request is answered {"ok":false,"error":{"code":"unsupported",...}}, echoing the
// request's "id" when it has one.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace vantrel {

class AutomationBridgeSocketHost : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        qint64 maxMessageBytes = 64LL * 1024 * 1024;
        int requestTimeoutMs = 10'000;
    };

    AutomationBridgeSocketHost(
        QString socketPath, Limits limits, QSet<QString> allowedTeamIDs, QObject *parent = nullptr);
    ~AutomationBridgeSocketHost() override;

    // Binds and listens; the error's text when it cannot (the folder, a path too long for a
    // socket address, something other than a stale socket at the path, the bind).
    std::optional<QString> start();
    // Stops listening, closes every connection and removes the socket file.
    void stop();
    bool isListening() const;

    QString socketPath() const { return m_path; }
    QSet<QString> allowedTeamIDs() const { return m_allowedTeamIDs; }
    int connectionCount() const;

    // Longest path a Unix socket address can hold (sun_path without its terminating zero).
    static qsizetype maxSocketPathBytes();

private:
    void acceptPending();
    void readFrom(QLocalSocket *socket);
    void answer(QLocalSocket *socket, const QByteArray &json);
    void reject(QLocalSocket *socket, const QString &code, const QString &message);
    void armTimeout(QLocalSocket *socket);

    QString m_path;
    Limits m_limits;
    QSet<QString> m_allowedTeamIDs;
    QLocalServer *m_server = nullptr;
};

} // namespace vantrel
