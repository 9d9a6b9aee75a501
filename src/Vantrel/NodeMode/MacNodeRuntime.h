#pragma once
// Answers the gateway's invoke requests on this computer. The node session hands over each
// request; the runtime picks the handler by the exact command string, awaits it and answers
// one BridgeInvokeResponse of type "invoke-res": success with the payload's JSON text, or an
// error with a node error code and a "CODE: text" message. Anything a handler throws is
// answered UNAVAILABLE with the error's text. It never throws itself.
//
// The system family is served here (run under the approval policy, which, notify, read and
// replace the approvals). The canvas, agent-to-UI, browser, camera, location and screen
// families are served by handlers their services plug in (Dependencies); a family without
// one answers "UNAVAILABLE: <family> not available". Commands of no handler (the talk, chat,
// photos, contacts, calendar, reminders, motion, watch and device families, and
// "system.run.prepare") get "INVALID_REQUEST: unknown command".
//
// Threading: main thread only. Handlers interleave at their waits (a dialog, a running
// program), so several invokes may be in progress at once; each run keeps its own state.

#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"
#include "Vantrel/ExecApprovals/ExecEventPayload.h"
#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/NodeMode/MacNodeRuntimeMainActorServices.h"
#include "Vantrel/Shell/NotificationManager.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Bridge/BridgeFrames.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/NodeCommands/SystemCommands.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vantrel {

class ExecApprovalsPromptPresenter;
class UserDefaults;

// A handler's failure whose text is what the gateway sees.
class NodeCommandError : public VantrelError
{
public:
    explicit NodeCommandError(QString description)
        : VantrelError(description)
        , m_description(std::move(description))
    {
    }
    const QString &description() const { return m_description; }
    QString message() const override { return m_description; }

private:
    QString m_description;
};

class MacNodeRuntime : public QObject
{
    Q_OBJECT
public:
    static constexpr char defaultMainSessionKey[] = "agent:main:main";

    using Handler = std::function<QCoro::Task<BridgeInvokeResponse>(BridgeInvokeRequest)>;
    using EventSender = std::function<QCoro::Task<void>(QString event, std::optional<QString> payloadJSON)>;
    using MakeServices = std::function<QCoro::Task<std::shared_ptr<MacNodeRuntimeMainActorServices>>()>;

    struct Dependencies
    {
        // The canvas switch ("vantrel.canvasEnabled"); none: the standard defaults.
        std::shared_ptr<UserDefaults> defaults;
        // "system.run": the approval dialog (none: every prompt is "deny"), the skills'
        // executables, the screen-recording permission and the runner's options.
        ExecApprovalsPromptPresenter *presenter = nullptr;
        ExecSkillTrustSource *skillTrust = nullptr;
        std::function<QCoro::Task<bool>()> screenRecordingGranted;
        ShellExecutor::Options shell;
        // "system.which": the folders searched, in order; none: the app's preferred folders,
        // then PATH.
        std::function<QStringList()> searchFolders;
        // "system.notify": one manager per notification, and the in-app notice card.
        std::function<NotificationManager()> makeNotificationManager;
        std::function<void(const QString &title, const QString &body, double seconds)> presentOverlay;
        // The main-thread services, made once on first need.
        MakeServices makeMainActorServices;
        // The families served by their own services.
        Handler handleCanvasInvoke;
        Handler handleA2UIInvoke;
        Handler handleBrowserProxyInvoke;
        Handler handleCameraInvoke;
        Handler handleLocationInvoke;
        Handler handleScreenRecordInvoke;
    };

    explicit MacNodeRuntime(Dependencies dependencies, QObject *parent = nullptr);
    ~MacNodeRuntime() override;

    // Blank keys fall back to "agent:main:main"; others are kept trimmed.
    void updateMainSessionKey(const QString &key);
    QString mainSessionKey() const { return m_mainSessionKey; }
    void setEventSender(EventSender sender);
    bool hasEventSender() const { return bool(m_eventSender); }

    QCoro::Task<BridgeInvokeResponse> handleInvoke(BridgeInvokeRequest request);

    // Made on the first call, shared by every later (and every overlapping) call.
    QCoro::Task<std::shared_ptr<MacNodeRuntimeMainActorServices>> mainActorServices();

    // ---- helpers shared by the handlers ----
    static BridgeInvokeResponse success(const QString &id, std::optional<QString> payloadJSON = std::nullopt);
    static BridgeInvokeResponse failure(const QString &id, VantrelNodeErrorCode code, const QString &message);
    // Throws NodeCommandError: "INVALID_REQUEST: paramsJSON required", or the decoder's text.
    template<typename Record> static Record decodeParams(const std::optional<QString> &paramsJSON)
    {
        if (!paramsJSON)
            throw NodeCommandError(QStringLiteral("INVALID_REQUEST: paramsJSON required"));
        protocol::DecodingError error;
        std::optional<Record> record = protocol::decodeJson<Record>(paramsJSON->toUtf8(), &error);
        if (!record)
            throw NodeCommandError(error.description());
        return std::move(*record);
    }
    template<typename Record> static QString encodePayload(const Record &record)
    {
        return QString::fromUtf8(protocol::encodeJson(record));
    }
    // The canvas switch: a stored Boolean, true when absent or of another kind.
    static bool canvasEnabled(const UserDefaults &defaults);

    // Sends one exec event when a sender is installed; dropped otherwise.
    QCoro::Task<void> emitExecEvent(QString event, ExecEventPayload payload);

private:
    struct ExecRunContext;
    struct ExecApprovalOutcome;

    QCoro::Task<BridgeInvokeResponse> dispatch(BridgeInvokeRequest request);
    QCoro::Task<BridgeInvokeResponse> handleSystemRun(BridgeInvokeRequest request);
    QCoro::Task<ExecApprovalOutcome> resolveSystemRunApproval(
        BridgeInvokeRequest request, VantrelSystemRunParams params, ExecRunContext context);
    QCoro::Task<BridgeInvokeResponse> executeSystemRun(BridgeInvokeRequest request, VantrelSystemRunParams params,
        ExecRunContext context, ExecApprovalOutcome outcome);
    QCoro::Task<BridgeInvokeResponse> handleSystemWhich(BridgeInvokeRequest request);
    QCoro::Task<BridgeInvokeResponse> handleSystemNotify(BridgeInvokeRequest request);
    QCoro::Task<BridgeInvokeResponse> handleSystemExecApprovalsGet(BridgeInvokeRequest request);
    QCoro::Task<BridgeInvokeResponse> handleSystemExecApprovalsSet(BridgeInvokeRequest request);
    QCoro::Task<void> emitDenied(const ExecRunContext &context, const QString &reason);
    QStringList searchFolders() const;

    Dependencies m_deps;
    std::shared_ptr<UserDefaults> m_defaults;
    Logger m_logger;
    QString m_mainSessionKey = QString::fromLatin1(defaultMainSessionKey);
    EventSender m_eventSender;
    std::shared_ptr<MacNodeRuntimeMainActorServices> m_mainActorServices;
    std::shared_ptr<AsyncPromise<std::shared_ptr<MacNodeRuntimeMainActorServices>>> m_mainActorServicesPending;
};

} // namespace vantrel
