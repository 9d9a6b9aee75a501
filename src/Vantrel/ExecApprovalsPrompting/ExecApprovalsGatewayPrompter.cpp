#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsGatewayPrompter.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/ExecApprovals/ExecAllowlistMatcher.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/Platform/IdleTimeSource.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/State/VisibleChatSession.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QPointer>

#include "VantrelKit/Async/Detached.h"
#include <cmath>

namespace vantrel {

namespace {

const Logger &logger()
{
    static const Logger instance = Logger::make(QStringLiteral("exec-approvals.gateway"));
    return instance;
}

} // namespace

std::optional<GatewayApprovalRequest> GatewayApprovalRequest::fromJson(
    const protocol::AnyCodable &value, QString *error)
{
    auto fail = [error](const QString &message) -> std::optional<GatewayApprovalRequest> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // Every field is required, the two times as whole numbers a 64-bit integer holds.
    struct Envelope
    {
        QString id;
        protocol::AnyCodable request;
        qint64 createdAtMs = 0;
        qint64 expiresAtMs = 0;
        VANTREL_RECORD(Envelope, VANTREL_FIELD("id", id), VANTREL_FIELD("request", request),
            VANTREL_FIELD("createdAtMs", createdAtMs), VANTREL_FIELD("expiresAtMs", expiresAtMs))
    };
    protocol::DecodingError decodingError;
    const std::optional<Envelope> envelope = protocol::decode<Envelope>(value, &decodingError);
    if (!envelope)
        return fail(decodingError.description());
    QString requestError;
    std::optional<ExecApprovalPromptRequest> request = envelope->request.isNull()
        ? std::nullopt
        : ExecApprovalPromptRequest::fromJson(envelope->request, &requestError);
    if (!request)
        return fail(QStringLiteral("request: ") + (requestError.isEmpty() ? QStringLiteral("missing") : requestError));
    return GatewayApprovalRequest { envelope->id, std::move(*request), envelope->createdAtMs, envelope->expiresAtMs };
}

ExecApprovalsGatewayPrompter::Environment ExecApprovalsGatewayPrompter::Environment::live(
    ExecApprovalsPromptPresenter *presenter)
{
    Environment env;
    env.subscribe = [] {
        if (GatewayConnection *connection = SharedInstance<GatewayConnection>::current())
            return connection->subscribe(200);
        // No connection in this process (the prompter made on its own): nothing to follow.
        auto [stream, feed] = BufferedStream<GatewayPush>::make(1);
        feed.finish();
        return std::move(stream);
    };
    env.resolve = [](QString id, QString decision) -> QCoro::Task<void> {
        GatewayConnection::Object params;
        params.emplace(QStringLiteral("id"), protocol::AnyCodable(id));
        params.emplace(QStringLiteral("decision"), protocol::AnyCodable(decision));
        co_await GatewayConnection::shared().request(QStringLiteral("exec.approval.resolve"), params, 10000.0);
    };
    env.connectionMode = [] { return AppStateStore::shared().connectionMode(); };
    // The chat panel and the main window report what they show there.
    env.visibleSessionKey = []() -> std::optional<QString> {
        const VisibleChatSession *visible = VisibleChatSession::current();
        return visible ? visible->sessionKey() : std::nullopt;
    };
    env.idle = IdleTimeSource::makeDefault();
    env.presenter = presenter;
    return env;
}

ExecApprovalsGatewayPrompter::ExecApprovalsGatewayPrompter(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    if (m_env.subscribe)
        m_early.emplace(m_env.subscribe());
}

ExecApprovalsGatewayPrompter::~ExecApprovalsGatewayPrompter()
{
    stop();
}

ExecApprovalsGatewayPrompter &ExecApprovalsGatewayPrompter::shared()
{
    return SharedInstance<ExecApprovalsGatewayPrompter>::get();
}

void ExecApprovalsGatewayPrompter::start()
{
    if (m_running || !m_env.subscribe)
        return;
    m_running = true;
    m_cancel = CancellationToken();
    BufferedStream<GatewayPush> stream = m_early ? std::move(*m_early) : m_env.subscribe();
    m_early.reset();
    runDetached(run(std::move(stream), m_cancel), QStringLiteral("Exec approvals: follow gateway requests"));
}

void ExecApprovalsGatewayPrompter::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_cancel.cancel();
}

QCoro::Task<void> ExecApprovalsGatewayPrompter::run(BufferedStream<GatewayPush> stream, CancellationToken cancel)
{
    QPointer<ExecApprovalsGatewayPrompter> self(this);
    for (;;) {
        std::optional<GatewayPush> push = co_await stream.next(cancel);
        if (!push || cancel.isCancelled() || !self)
            co_return;
        co_await self->handle(std::move(*push));
        if (cancel.isCancelled() || !self)
            co_return;
    }
}

QCoro::Task<void> ExecApprovalsGatewayPrompter::handle(GatewayPush push)
{
    const protocol::EventFrame *event = push.event();
    if (!event || event->event != QLatin1String("exec.approval.requested") || !event->payload)
        co_return;
    QString error;
    const std::optional<GatewayApprovalRequest> record = GatewayApprovalRequest::fromJson(*event->payload, &error);
    QPointer<ExecApprovalsGatewayPrompter> self(this);
    QString id;
    ExecApprovalDecision decision = ExecApprovalDecision::deny;
    if (!record) {
        logger().error(QStringLiteral("exec approval handling failed ") + error);
        // Refused at once rather than left to expire: nobody can be shown what cannot be read.
        // Without an id there is nothing to answer.
        const protocol::AnyCodable *idValue = event->payload->find(QStringLiteral("id"));
        if (!idValue || !idValue->isString())
            co_return;
        id = idValue->asString();
        logger().warning(QStringLiteral("exec approval refused, request unreadable"),
            { { QStringLiteral("id"), id }, { QStringLiteral("reason"), error } });
    } else {
        id = record->id;
        const PresentationDecision presentation = shouldPresent(*record);
        if (!presentation.shouldAsk) {
            decision = presentation.security == ExecSecurity::full ? ExecApprovalDecision::allowOnce
                                                                   : ExecApprovalDecision::deny;
        } else if (presentation.canPresent && m_env.presenter) {
            const ExecApprovalDecision answer = co_await m_env.presenter->prompt(record->request);
            decision = answer;
        } else {
            decision = fallbackDecision(record->request, presentation.askFallback, presentation.allowlist);
        }
    }
    if (!self || !m_env.resolve)
        co_return;
    const auto resolve = m_env.resolve;
    try {
        co_await resolve(id, ExecPolicyCodec::raw(decision));
    } catch (const std::exception &failure) {
        logger().error(QStringLiteral("exec approval handling failed ") + QString::fromUtf8(failure.what()));
    } catch (...) {
        logger().error(QStringLiteral("exec approval handling failed: the gateway request failed"));
    }
}

ExecApprovalsGatewayPrompter::PresentationDecision ExecApprovalsGatewayPrompter::shouldPresent(
    const GatewayApprovalRequest &request) const
{
    const ConnectionMode mode = m_env.connectionMode ? m_env.connectionMode() : ConnectionMode::unconfigured;
    const QString visible = ExecApprovalHelpers::trimmed(
        m_env.visibleSessionKey ? m_env.visibleSessionKey().value_or(QString()) : QString());
    const QString requested = ExecApprovalHelpers::trimmed(request.request.sessionKey.value_or(QString()));
    const ExecApprovalsResolved resolved
        = ExecApprovalsStore::resolveFromFile(ExecApprovalsStore::loadFile(), request.request.agentId);

    PresentationDecision decision;
    decision.security = resolved.agent.security;
    decision.askFallback = resolved.agent.askFallback;
    decision.allowlist = resolved.allowlist;
    const ExecAsk ask = resolved.agent.ask;
    if (ask == ExecAsk::off || (ask == ExecAsk::onMiss && decision.security != ExecSecurity::allowlist))
        return decision;
    decision.shouldAsk = true;
    const std::optional<double> idle = m_env.idle ? m_env.idle->secondsSinceLastInput() : std::nullopt;
    const bool recentInput = idle && std::isfinite(*idle) ? std::llround(*idle) <= 120 : mode == ConnectionMode::local;
    if (!requested.isEmpty() && !visible.isEmpty())
        decision.canPresent = requested == visible;
    else if (!requested.isEmpty())
        decision.canPresent = recentInput;
    else if (!visible.isEmpty())
        decision.canPresent = true;
    else
        decision.canPresent = mode == ConnectionMode::local;
    return decision;
}

std::optional<QString> ExecApprovalsGatewayPrompter::firstToken(const QString &command)
{
    const QString text = ExecApprovalHelpers::trimmed(command);
    if (text.isEmpty())
        return std::nullopt;
    qsizetype end = 0;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    return text.left(end);
}

std::optional<ExecCommandResolution> ExecApprovalsGatewayPrompter::fallbackResolution(
    const ExecApprovalPromptRequest &request)
{
    const std::optional<QString> resolvedPath = ExecApprovalHelpers::nonBlank(request.resolvedPath);
    const QString raw = firstToken(request.command).value_or(resolvedPath.value_or(QString()));
    if (raw.isEmpty() && !resolvedPath)
        return std::nullopt;
    ExecCommandResolution resolution;
    resolution.rawExecutable = raw;
    resolution.resolvedPath = resolvedPath;
    resolution.executableName = resolvedPath ? resolvedPath->section(QLatin1Char('/'), -1) : raw;
    resolution.cwd = request.cwd;
    return resolution;
}

ExecApprovalDecision ExecApprovalsGatewayPrompter::fallbackDecision(
    const ExecApprovalPromptRequest &request, ExecSecurity askFallback, const QList<ExecAllowlistEntry> &allowlist)
{
    switch (askFallback) {
    case ExecSecurity::full:
        return ExecApprovalDecision::allowOnce;
    case ExecSecurity::deny:
        return ExecApprovalDecision::deny;
    case ExecSecurity::allowlist:
        return ExecAllowlistMatcher::match(allowlist, fallbackResolution(request)) ? ExecApprovalDecision::allowOnce
                                                                                   : ExecApprovalDecision::deny;
    }
    return ExecApprovalDecision::deny;
}

} // namespace vantrel
