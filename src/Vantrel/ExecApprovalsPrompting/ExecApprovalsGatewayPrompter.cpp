#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsGatewayPrompter.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/ExecApprovals/ExecAllowlistMatcher.h"
#include "Vantrel/ExecApprovals/ExecApprovalFollowUp.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovals/ExecShellWrapper.h"
#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"
#include "Vantrel/Platform/IdleTimeSource.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/State/VisibleChatSession.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/RecordCoding.h"

#include "VantrelKit/Async/Detached.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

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
    if (!envelope->request.isObject())
        return fail(QStringLiteral("\"request\" must be an object"));
    QString requestError;
    std::optional<ExecApprovalPromptRequest> request
        = ExecApprovalPromptRequest::fromJson(envelope->request, &requestError);
    if (!request) {
        // The field named from the message: "request.cwd", not "cwd".
        if (requestError.startsWith(QLatin1Char('"')))
            requestError.insert(1, QStringLiteral("request."));
        return fail(requestError);
    }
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
        follow(m_env.subscribe());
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
    if (!m_following) {
        m_cancel = CancellationToken();
        follow(m_env.subscribe());
    }
    workOffPending();
}

void ExecApprovalsGatewayPrompter::stop()
{
    const bool active = m_running || m_following || m_draining;
    m_running = false;
    m_following = false;
    m_pending.clear();
    if (active)
        m_cancel.cancel();
}

void ExecApprovalsGatewayPrompter::follow(BufferedStream<GatewayPush> stream)
{
    m_following = true;
    runDetached(collect(std::move(stream), m_cancel), QStringLiteral("Exec approvals: follow gateway requests"));
}

// Never waits for anything but the next item: the subscription's buffer stays empty, so no
// burst of other events can push an approval request out of it.
QCoro::Task<void> ExecApprovalsGatewayPrompter::collect(BufferedStream<GatewayPush> stream, CancellationToken cancel)
{
    QPointer<ExecApprovalsGatewayPrompter> self(this);
    for (;;) {
        std::optional<GatewayPush> push = co_await stream.next(cancel);
        if (!push || cancel.isCancelled() || !self)
            break;
        const protocol::EventFrame *event = push->event();
        if (!event || event->event != QLatin1String("exec.approval.requested") || !event->payload)
            continue;
        self->m_pending.push_back(std::move(*push));
        self->workOffPending();
    }
    if (self && !cancel.isCancelled())
        self->m_following = false;
}

void ExecApprovalsGatewayPrompter::workOffPending()
{
    if (!m_running || m_draining || m_pending.empty())
        return;
    m_draining = true;
    runDetached(drain(m_cancel), QStringLiteral("Exec approvals: answer gateway requests"));
}

QCoro::Task<void> ExecApprovalsGatewayPrompter::drain(CancellationToken cancel)
{
    QPointer<ExecApprovalsGatewayPrompter> self(this);
    while (self && !cancel.isCancelled() && !self->m_pending.empty()) {
        GatewayPush push = std::move(self->m_pending.front());
        self->m_pending.pop_front();
        co_await self->handle(std::move(push));
    }
    if (!self)
        co_return;
    self->m_draining = false;
    // Stopped and started again while a dialog was up: the new start's requests go on.
    self->workOffPending();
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

bool ExecApprovalsGatewayPrompter::runsWhatItIsGiven(const ExecCommandResolution &resolution)
{
    // Launchers that start the program their arguments name, and interpreters and tools that
    // run code or commands given as arguments.
    static const QSet<QString> names = [] {
        const QStringList list = QStringLiteral(
            "env busybox toybox xargs nice nohup timeout stdbuf setsid sudo doas su runuser pkexec sg newgrp chroot "
            "unshare nsenter ionice taskset chrt flock time strace ltrace gdb valgrind watch script expect parallel "
            "find ssh systemd-run dbus-run-session flatpak-spawn firejail bwrap catchsegv "
            "python python2 python3 perl ruby node nodejs deno bun php lua luajit tclsh wish awk gawk mawk nawk sed "
            "rscript pwsh npx npm pnpm yarn make git tar rsync scp vi vim nvim emacs less more man")
                                     .split(QLatin1Char(' '));
        return QSet<QString>(list.cbegin(), list.cend());
    }();
    const auto runsOthers = [](const QString &path) {
        const QString name = ExecCommandToken::basenameLower(path);
        if (name.isEmpty())
            return false;
        if (ExecShellWrapperParser::kindOf(name) || names.contains(name))
            return true;
        // Versioned interpreters: python3.12, perl5.36, lua5.4, ruby3.1.
        static const QRegularExpression versioned(QStringLiteral("^(python|perl|ruby|lua|node|php)[0-9.]+$"));
        return versioned.match(name).hasMatch();
    };
    const QString path = resolution.resolvedPath.value_or(resolution.rawExecutable);
    return runsOthers(resolution.rawExecutable) || runsOthers(path) || runsOthers(QFileInfo(path).canonicalFilePath());
}

std::optional<ExecCommandResolution> ExecApprovalsGatewayPrompter::fallbackResolution(
    const ExecApprovalPromptRequest &request)
{
    const std::optional<QStringList> words = ExecApprovalFollowUp::literalCommandWords(request.command);
    if (!words)
        return std::nullopt;
    QStringList argv = *words;
    const QString program = argv.first();
    const std::optional<QString> resolvedPath = ExecApprovalHelpers::nonBlank(request.resolvedPath);
    if (program.startsWith(QLatin1Char('/'))) {
        // The gateway's own resolution, when it sent one, must name the same file.
        if (resolvedPath
            && ExecCommandResolution::cleanExecutablePath(*resolvedPath)
                != ExecCommandResolution::cleanExecutablePath(program))
            return std::nullopt;
    } else {
        // A bare name stands for the absolute path the gateway resolved it to, of the same name.
        if (program.contains(QLatin1Char('/')) || !resolvedPath || !resolvedPath->startsWith(QLatin1Char('/'))
            || *resolvedPath != ExecApprovalHelpers::trimmed(*resolvedPath)
            || resolvedPath->section(QLatin1Char('/'), -1) != program)
            return std::nullopt;
        argv.first() = *resolvedPath;
    }
    // Only the variables a run nobody decided on may be given (HostEnvSanitizer's rules): the
    // gateway might hand the others on with this answer.
    const ExecEnvironment unattended = HostEnvSanitizer::sanitizeUnattended(request.env, false, ExecEnvironment {});
    if (request.env) {
        for (auto it = request.env->cbegin(); it != request.env->cend(); ++it) {
            const auto passed = unattended.constFind(it.key());
            if (passed == unattended.cend() || *passed != it.value())
                return std::nullopt;
        }
    }
    // Judged as the analysis judges a program run directly: one record for the program
    // itself (no env in front, no shell with its script), its path walked as the kernel walks it.
    const QList<ExecCommandResolution> resolutions = ExecCommandResolution::resolveForAllowlist(
        argv, std::nullopt, request.cwd, HostEnvSanitizer::sanitizeUnattended(request.env, false));
    if (resolutions.size() != 1 || resolutions.first().rawExecutable != argv.first()
        || !resolutions.first().resolvedPath)
        return std::nullopt;
    ExecCommandResolution resolution = resolutions.first();
    if (runsWhatItIsGiven(resolution))
        return std::nullopt;
    resolution.rawExecutable = program;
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
