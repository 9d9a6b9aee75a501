#include "DebugSettingsController.h"

#include "Vantrel/Config/ModelChoice.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Connection/WorkActivitySink.h"
#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/ModelCatalogLoader.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Sessions/GatewaySessionLoader.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Usage/WorkActivityStore.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QCoreApplication>

namespace vantrel {

namespace {

// Empty members take the application's live services.
DebugSettingsController::Dependencies withLiveServices(DebugSettingsController::Dependencies deps)
{
    if (!deps.defaults)
        deps.defaults = UserDefaults::standard();
    if (!deps.toolContext) {
        deps.toolContext = [defaults = deps.defaults] {
            ToolContext context = ToolContext::current();
            context.defaults = std::make_shared<UserDefaultsReader>(defaults);
            return context;
        };
    }
    if (!deps.uninstallGatewayService) {
        deps.uninstallGatewayService = [toolContext = deps.toolContext]() -> QCoro::Task<std::optional<QString>> {
            const ToolContext context = toolContext();
            return GatewayLaunchAgentManager::set(
                context, false, QCoreApplication::applicationFilePath(), GatewayEnvironment::gatewayPort(context));
        };
    }
    if (!deps.applyIconOverride) {
        deps.applyIconOverride = [](IconOverrideSelection selection) {
            if (AppState *state = SharedInstance<AppState>::current())
                state->setIconOverride(IconOverrideSelections::rawValue(selection));
            if (auto *store = dynamic_cast<WorkActivityStore *>(&WorkActivitySink::shared()))
                store->resolveIconState(selection);
        };
    }
    if (!deps.diagnosePorts)
        deps.diagnosePorts = [](ConnectionMode mode) { return PortGuardian::shared().diagnose(mode); };
    if (!deps.killProcess)
        deps.killProcess = [](qint64 pid) { return DebugActions::killProcess(pid); };
    if (!deps.resetTunnel)
        deps.resetTunnel = [] { return DebugActions::resetGatewayTunnel(); };
    if (!deps.loadModels)
        deps.loadModels = [](QString path) { return ModelCatalogLoader::load(std::move(path)); };
    if (!deps.sendDebugVoice)
        deps.sendDebugVoice = [] { return DebugActions::sendDebugVoice(); };
    if (!deps.deepLinkKey)
        deps.deepLinkKey = [] { return DeepLinkHandler::shared().expectedKey(); };
    if (!deps.now)
        deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!deps.configPath)
        deps.configPath = [] { return VantrelPaths::configURL(); };
    if (!deps.defaultSessionStorePath)
        deps.defaultSessionStorePath = [] { return GatewaySessionLoader::defaultStorePath(); };
    return deps;
}

} // namespace

DebugSettingsController::DebugSettingsController(Dependencies dependencies, QObject *parent)
    : QObject(parent)
{
    const Dependencies deps = withLiveServices(std::move(dependencies));
    m_attachOnly = new DebugAttachOnlySwitch(deps.toolContext, deps.uninstallGatewayService, this);
    m_iconOverride = new DebugIconOverride(deps.defaults, deps.applyIconOverride, this);
    m_deepLink = new DebugDeepLinkKey(deps.deepLinkKey, this);
    m_ports = new DebugPortTools({ deps.toolContext, deps.diagnosePorts, deps.killProcess, deps.resetTunnel }, this);
    m_paths = new DebugPathSettings(
        { deps.defaults, deps.toolContext, deps.configPath, deps.defaultSessionStorePath }, this);
    m_catalog = new DebugModelCatalog(deps.defaults, deps.loadModels, this);
    m_voice = new DebugVoiceMessage(deps.sendDebugVoice, this);
    m_canvas = new DebugCanvasExercises(deps.canvas, deps.now, this);
    connect(m_attachOnly, &DebugAttachOnlySwitch::changed, this, &DebugSettingsController::changed);
    connect(m_iconOverride, &DebugIconOverride::changed, this, &DebugSettingsController::changed);
    connect(m_deepLink, &DebugDeepLinkKey::changed, this, &DebugSettingsController::changed);
    connect(m_ports, &DebugPortTools::changed, this, &DebugSettingsController::changed);
    connect(m_paths, &DebugPathSettings::changed, this, &DebugSettingsController::changed);
    connect(m_catalog, &DebugModelCatalog::changed, this, &DebugSettingsController::changed);
    connect(m_voice, &DebugVoiceMessage::changed, this, &DebugSettingsController::changed);
    connect(m_canvas, &DebugCanvasExercises::changed, this, &DebugSettingsController::changed);
}

DebugSettingsController::DebugSettingsController(QObject *parent)
    : DebugSettingsController(Dependencies(), parent)
{
}

DebugSettingsController::~DebugSettingsController() = default;

} // namespace vantrel
