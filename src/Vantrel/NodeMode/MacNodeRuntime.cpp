#include "Vantrel/NodeMode/MacNodeRuntime.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include <QJsonDocument>

namespace vantrel {

namespace {

bool startsWithCanvas(const QString &command)
{
    return command.startsWith(QLatin1String("canvas."));
}

} // namespace

MacNodeRuntime::MacNodeRuntime(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_defaults(m_deps.defaults ? m_deps.defaults : UserDefaults::standard())
    , m_logger(Logger::make(QStringLiteral("mac-node")))
{
}

MacNodeRuntime::~MacNodeRuntime() = default;

void MacNodeRuntime::updateMainSessionKey(const QString &key)
{
    const QString trimmed = key.trimmed();
    m_mainSessionKey = trimmed.isEmpty() ? QString::fromLatin1(defaultMainSessionKey) : trimmed;
}

void MacNodeRuntime::setEventSender(EventSender sender)
{
    m_eventSender = std::move(sender);
}

BridgeInvokeResponse MacNodeRuntime::success(const QString &id, std::optional<QString> payloadJSON)
{
    BridgeInvokeResponse response;
    response.id = id;
    response.ok = true;
    response.payloadJSON = std::move(payloadJSON);
    return response;
}

BridgeInvokeResponse MacNodeRuntime::failure(const QString &id, VantrelNodeErrorCode code, const QString &message)
{
    BridgeInvokeResponse response;
    response.id = id;
    response.ok = false;
    response.error = VantrelNodeError(code, message);
    return response;
}

bool MacNodeRuntime::canvasEnabled(const UserDefaults &defaults)
{
    return defaults.storedBool(AppDefaultsKeys::canvasEnabled).value_or(true);
}

QCoro::Task<BridgeInvokeResponse> MacNodeRuntime::handleInvoke(BridgeInvokeRequest request)
{
    const QString id = request.id;
    std::exception_ptr thrown;
    try {
        BridgeInvokeResponse response = co_await dispatch(std::move(request));
        co_return response;
    } catch (...) {
        thrown = std::current_exception();
    }
    co_return failure(id, VantrelNodeErrorCode::unavailable,
        describeError(thrown, QStringLiteral("UNAVAILABLE: node command failed")));
}

QCoro::Task<BridgeInvokeResponse> MacNodeRuntime::dispatch(BridgeInvokeRequest request)
{
    const QString command = request.command;
    if (startsWithCanvas(command) && !canvasEnabled(*m_defaults))
        co_return failure(request.id, VantrelNodeErrorCode::unavailable,
            QStringLiteral("CANVAS_DISABLED: enable Canvas in Settings"));

    struct Route
    {
        const char *command;
        Handler MacNodeRuntime::Dependencies::*plugged;
        const char *family;
    };
    // The served commands, in matching order; the system family is the runtime's own.
    static const Route plugged[] = {
        { "canvas.present", &Dependencies::handleCanvasInvoke, "canvas" },
        { "canvas.hide", &Dependencies::handleCanvasInvoke, "canvas" },
        { "canvas.navigate", &Dependencies::handleCanvasInvoke, "canvas" },
        { "canvas.eval", &Dependencies::handleCanvasInvoke, "canvas" },
        { "canvas.snapshot", &Dependencies::handleCanvasInvoke, "canvas" },
        { "canvas.a2ui.reset", &Dependencies::handleA2UIInvoke, "canvas" },
        { "canvas.a2ui.push", &Dependencies::handleA2UIInvoke, "canvas" },
        { "canvas.a2ui.pushJSONL", &Dependencies::handleA2UIInvoke, "canvas" },
        { "browser.proxy", &Dependencies::handleBrowserProxyInvoke, "browser" },
        { "camera.snap", &Dependencies::handleCameraInvoke, "camera" },
        { "camera.clip", &Dependencies::handleCameraInvoke, "camera" },
        { "camera.list", &Dependencies::handleCameraInvoke, "camera" },
        { "location.get", &Dependencies::handleLocationInvoke, "location" },
        { "screen.record", &Dependencies::handleScreenRecordInvoke, "screen" },
    };
    for (const Route &route : plugged) {
        if (command != QLatin1String(route.command))
            continue;
        const Handler &handler = m_deps.*(route.plugged);
        if (!handler)
            co_return failure(request.id, VantrelNodeErrorCode::unavailable,
                QStringLiteral("UNAVAILABLE: %1 not available").arg(QLatin1String(route.family)));
        BridgeInvokeResponse response = co_await handler(std::move(request));
        co_return response;
    }

    using System = VantrelSystemCommand;
    const std::optional<System> system = protocol::enumFromRaw<System>(command);
    if (system == System::run) {
        BridgeInvokeResponse response = co_await handleSystemRun(std::move(request));
        co_return response;
    }
    if (system == System::which) {
        BridgeInvokeResponse response = co_await handleSystemWhich(std::move(request));
        co_return response;
    }
    if (system == System::notify) {
        BridgeInvokeResponse response = co_await handleSystemNotify(std::move(request));
        co_return response;
    }
    if (system == System::execApprovalsGet) {
        BridgeInvokeResponse response = co_await handleSystemExecApprovalsGet(std::move(request));
        co_return response;
    }
    if (system == System::execApprovalsSet) {
        BridgeInvokeResponse response = co_await handleSystemExecApprovalsSet(std::move(request));
        co_return response;
    }
    co_return failure(
        request.id, VantrelNodeErrorCode::invalidRequest, QStringLiteral("INVALID_REQUEST: unknown command"));
}

QCoro::Task<std::shared_ptr<MacNodeRuntimeMainActorServices>> MacNodeRuntime::mainActorServices()
{
    // A copy (docs/coroutines.md, rule 1).
    if (std::shared_ptr<MacNodeRuntimeMainActorServices> existing = m_mainActorServices)
        co_return existing;
    // Overlapping first calls share one creation.
    if (auto pending = m_mainActorServicesPending) {
        std::shared_ptr<MacNodeRuntimeMainActorServices> services = co_await pending->wait();
        co_return services;
    }
    if (!m_deps.makeMainActorServices)
        throw NodeCommandError(QStringLiteral("UNAVAILABLE: main-thread services not available"));
    auto pending = AsyncPromise<std::shared_ptr<MacNodeRuntimeMainActorServices>>::create();
    m_mainActorServicesPending = pending;
    std::exception_ptr failed;
    std::shared_ptr<MacNodeRuntimeMainActorServices> made;
    try {
        made = co_await m_deps.makeMainActorServices();
    } catch (...) {
        failed = std::current_exception();
    }
    m_mainActorServicesPending.reset();
    if (failed) {
        pending->reject(failed);
        std::rethrow_exception(failed);
    }
    m_mainActorServices = made;
    pending->resolve(made);
    co_return made;
}

QCoro::Task<void> MacNodeRuntime::emitExecEvent(QString event, ExecEventPayload payload)
{
    if (!m_eventSender)
        co_return;
    EventSender sender = m_eventSender;
    const QString json = QString::fromUtf8(QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact));
    co_await sender(std::move(event), json);
}

} // namespace vantrel
