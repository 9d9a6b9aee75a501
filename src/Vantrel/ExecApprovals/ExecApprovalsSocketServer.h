#pragma once
// The local approvals socket: a Unix-domain stream socket through which tools of this user
// ask for an approval dialog ("request", proven by the socket token) or ask the app to run a
// command under the exec policy ("exec", signed with HMAC-SHA256 under the token). Each
// connection carries one request line and gets one reply line. Every line is answered: a
// "request" or "exec" message that cannot be read is refused at once with the reason, naming
// the field that failed (a "deny" decision, or an "INVALID_REQUEST" result), its id echoed when
// it has a readable one; a line longer than maxLineBytes, one that is not UTF-8 or not JSON, or
// no message of a known type gets the same refusal in its type's form when that can be told,
// else an "error" record ("ok" false, decision "deny", the error). Only a peer that sends no
// line at all (nothing, or not a whole line by its deadline) is closed without a word.
//
// Safety: the socket lives in a 0700 folder and is 0600 itself; the listening socket and every
// connection are close-on-exec; a peer whose effective uid (SO_PEERCRED) is not ours gets
// "deny" before a byte is read; a line is read for at most readTimeout from the connection and
// up to 256,000 bytes; token and signature compare in constant time; a signed nonce seen inside
// the time window is refused as a replay.
//
// Connections are served side by side, at most maxConnections at once. A peer that has not
// finished its line never holds a newcomer back: when all places are taken, the oldest peer
// still reading is closed unanswered to make room. Only connections whose requests are being
// answered (a dialog up, a command running) keep later peers waiting in the listen backlog.
// Everything runs on the owning thread, driven by socket notifiers; nothing blocks, and one
// wake-up accepts at most a backlog's worth of peers before the loop goes on.

#include "Vantrel/ExecApprovals/ExecHostRecords.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel {

class ExecApprovalsSocketConnection;

class ExecApprovalsSocketServer : public QObject
{
    Q_OBJECT
public:
    using PromptHandler = std::function<QCoro::Task<ExecApprovalDecision>(ExecApprovalPromptRequest)>;
    using ExecHandler = std::function<QCoro::Task<ExecHostResponse>(ExecHostRequest)>;

    static constexpr int listenBacklog = 16;
    static constexpr qsizetype maxPathBytes = 103;
    static constexpr qsizetype readChunk = 4096;
    static constexpr qsizetype maxLineBytes = 256000;
    static constexpr qint64 clockSkewMs = 10000;

    struct Options
    {
        QString socketPath;
        QString token;
        PromptHandler onPrompt;
        ExecHandler onExec;
        std::function<qint64()> nowMs; // default: the system clock
        // A client writes its line as soon as it has connected.
        std::chrono::milliseconds readTimeout { 3000 };
        int maxConnections = 32; // at least 1
        std::chrono::milliseconds acceptBackoff { 250 };
    };

    explicit ExecApprovalsSocketServer(Options options, QObject *parent = nullptr);
    ~ExecApprovalsSocketServer() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    int socketFD() const { return m_fd; }
    int activeConnections() const { return m_active; }
    const QString &socketPath() const { return m_options.socketPath; }

    static QString hmacHex(const QString &token, const QString &nonce, qint64 ts, const QString &requestJson);

Q_SIGNALS:
    void connectionFinished();

private:
    friend class ExecApprovalsSocketConnection;
    struct Core;

    int openSocket();
    void acceptPending();
    // Closes the oldest connection still reading its line; false when none is.
    bool dropOldestReader();
    void pauseAccepting(std::chrono::milliseconds delay);
    void connectionEnded();

    Options m_options;
    std::shared_ptr<Core> m_core;
    bool m_running = false;
    int m_fd = -1;
    int m_active = 0;
    // Connections in the order they were accepted; those still reading are the ones that can
    // make room.
    QList<QPointer<ExecApprovalsSocketConnection>> m_accepted;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_backoff;
};

// The app's one socket server, made at launch from the approvals file (path and token are
// read once) and stopped at termination.
class ExecApprovalsPromptServer : public QObject
{
    Q_OBJECT
public:
    struct Handlers
    {
        ExecApprovalsSocketServer::PromptHandler onPrompt;
        ExecApprovalsSocketServer::ExecHandler onExec;
    };
    explicit ExecApprovalsPromptServer(Handlers handlers, QObject *parent = nullptr);
    ~ExecApprovalsPromptServer() override;
    static ExecApprovalsPromptServer &shared();

    void start();
    void stop();
    ExecApprovalsSocketServer *server() const { return m_server.get(); }

private:
    Handlers m_handlers;
    std::unique_ptr<ExecApprovalsSocketServer> m_server;
};

} // namespace vantrel
