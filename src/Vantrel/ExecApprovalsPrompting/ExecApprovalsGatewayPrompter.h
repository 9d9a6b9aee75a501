#pragma once
// Answers the gateway's "exec.approval.requested" events: decides from the agent's policy in
// the approvals file (read, never created) and from what the user is doing whether to ask,
// shows the approval dialog when it should and can, answers by the fallback rule when it
// should not or cannot, and sends "exec.approval.resolve". Approvals are handled one after
// another. The gateway's record is decoded strictly, keys it does not list aside: an event
// whose payload lacks a field or holds one of another type (a time that is not a whole number,
// variables that are not all strings) is refused at once with "deny", the reason logged, rather
// than left to expire; only one without a readable id goes unanswered (logged).

#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"
#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"
#include "Vantrel/ExecApprovals/ExecCommandResolution.h"
#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelKit/Async/BufferedStream.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayPush.h"

#include <QObject>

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

    // Subscribes at once, so that a request the gateway pushes before start() (the first
    // connection may deliver one right away) waits in the subscription instead of being lost.
    explicit ExecApprovalsGatewayPrompter(Environment environment, QObject *parent = nullptr);
    ~ExecApprovalsGatewayPrompter() override;
    static ExecApprovalsGatewayPrompter &shared();

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    PresentationDecision shouldPresent(const GatewayApprovalRequest &request) const;
    static std::optional<QString> firstToken(const QString &command);
    static std::optional<ExecCommandResolution> fallbackResolution(const ExecApprovalPromptRequest &request);
    static ExecApprovalDecision fallbackDecision(
        const ExecApprovalPromptRequest &request, ExecSecurity askFallback, const QList<ExecAllowlistEntry> &allowlist);

private:
    QCoro::Task<void> run(BufferedStream<GatewayPush> stream, CancellationToken cancel);
    QCoro::Task<void> handle(GatewayPush push);

    Environment m_env;
    CancellationToken m_cancel;
    bool m_running = false;
    std::optional<BufferedStream<GatewayPush>> m_early; // taken by the first start()
};

} // namespace vantrel
