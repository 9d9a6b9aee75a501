#pragma once
// Answers the gateway's "exec.approval.requested" events: decides from the agent's policy in
// the approvals file (read, never created) and from what the user is doing whether to ask,
// shows the approval dialog when it should and can, answers by the fallback rule when it
// should not or cannot, and sends "exec.approval.resolve". Approvals are handled one after
// another. The gateway's record is decoded strictly, keys it does not list aside: an event
// whose payload lacks a field or holds one of another type (a time that is not a whole number,
// variables that are not all strings) is refused at once with "deny", the reason logged, rather
// than left to expire; only one without a readable id goes unanswered (logged).
//
// Every approval request is answered, however many other events arrive meanwhile: the
// subscription is read as fast as the gateway delivers (the reader never waits on a dialog),
// and the approval requests go to a queue of their own, unbounded, which is worked off one
// after another. Other events are let go at once.
//
// The fallback answers for a request nobody saw. Under the "allowlist" fallback it allows only
// what it can vouch for as the analysis judges it: one simple command, every word literal, no
// redirection and no variable the unattended run rules leave out, whose program is an absolute
// path (or a bare name with the absolute resolvedPath the gateway sent for it), resolved as
// the analysis resolves a program run directly (ExecCommandResolution), covered by the
// allowlist, and not one that runs another program or code given to it (a shell, env, busybox,
// xargs, sudo, an interpreter, ...). Anything else is "deny".

#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"
#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"
#include "Vantrel/ExecApprovals/ExecCommandResolution.h"
#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelKit/Async/BufferedStream.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayPush.h"

#include <QObject>

#include <deque>
#include <functional>

namespace vantrel {

class IdleTimeSource;

struct GatewayApprovalRequest
{
    QString id;
    ExecApprovalPromptRequest request;
    qint64 createdAtMs = 0; // read, not otherwise used
    qint64 expiresAtMs = 0; // read, not otherwise used: an expired approval is still answered
    static std::optional<GatewayApprovalRequest> fromJson(const protocol::AnyCodable &value, QString *error = nullptr);
};

class ExecApprovalsGatewayPrompter : public QObject
{
    Q_OBJECT
public:
    struct Environment
    {
        std::function<BufferedStream<GatewayPush>()> subscribe;
        std::function<QCoro::Task<void>(QString id, QString decision)> resolve; // throws on failure
        std::function<ConnectionMode()> connectionMode;
        // The session of the chat the user is looking at (chat panel, else main window), if any.
        std::function<std::optional<QString>()> visibleSessionKey;
        std::shared_ptr<IdleTimeSource> idle;
        ExecApprovalsPromptPresenter *presenter = nullptr;
        static Environment live(ExecApprovalsPromptPresenter *presenter);
    };

    struct PresentationDecision
    {
        bool shouldAsk = false;
        bool canPresent = false;
        ExecSecurity security = ExecSecurity::deny;
        ExecSecurity askFallback = ExecSecurity::deny;
        QList<ExecAllowlistEntry> allowlist;
    };

    // Subscribes and reads at once, so that a request the gateway pushes before start() (the
    // first connection may deliver one right away) waits in the queue instead of being lost.
    explicit ExecApprovalsGatewayPrompter(Environment environment, QObject *parent = nullptr);
    ~ExecApprovalsGatewayPrompter() override;
    static ExecApprovalsGatewayPrompter &shared();

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    PresentationDecision shouldPresent(const GatewayApprovalRequest &request) const;
    // The one program the fallback may let run for `request`, or nothing (see above).
    static std::optional<ExecCommandResolution> fallbackResolution(const ExecApprovalPromptRequest &request);
    static ExecApprovalDecision fallbackDecision(
        const ExecApprovalPromptRequest &request, ExecSecurity askFallback, const QList<ExecAllowlistEntry> &allowlist);
    // A program that runs another program, or code, named by its arguments (by its name as
    // written or the name of the file it leads to).
    static bool runsWhatItIsGiven(const ExecCommandResolution &resolution);

private:
    void follow(BufferedStream<GatewayPush> stream);
    QCoro::Task<void> collect(BufferedStream<GatewayPush> stream, CancellationToken cancel);
    void workOffPending();
    QCoro::Task<void> drain(CancellationToken cancel);
    QCoro::Task<void> handle(GatewayPush push);

    Environment m_env;
    CancellationToken m_cancel;
    bool m_running = false;
    bool m_following = false; // a subscription is being read
    bool m_draining = false; // approvals are being handled
    std::deque<GatewayPush> m_pending;
};

} // namespace vantrel
