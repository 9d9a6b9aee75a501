#include "OnboardingWorkspace.h"

#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Skills/AgentWorkspace.h"
#include "Vantrel/Skills/AgentWorkspaceConfig.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include <QPointer>

namespace vantrel {

OnboardingWorkspace::Dependencies OnboardingWorkspace::Dependencies::live(
    std::function<ConnectionMode()> connectionMode)
{
    Dependencies deps;
    deps.loadConfig = []() -> QCoro::Task<Object> { return ConfigStore::shared().load(); };
    deps.saveConfig = [](Object root) -> QCoro::Task<void> { return ConfigStore::shared().save(std::move(root)); };
    deps.defaultFolder = [] { return VantrelPaths::workspaceURL(); };
    deps.connectionMode = std::move(connectionMode);
    return deps;
}

OnboardingWorkspace::OnboardingWorkspace(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
}

QString OnboardingWorkspace::resolveFolder(const std::optional<QString> &configured, const QString &defaultFolder)
{
    const QString trimmed = configured.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? defaultFolder : AgentWorkspace::expandHome(trimmed);
}

QCoro::Task<void> OnboardingWorkspace::loadWorkspaceDefaults()
{
    if (!m_workspacePath.isEmpty())
        co_return;
    const QPointer<OnboardingWorkspace> self(this);
    const Object config = co_await m_deps.loadConfig();
    if (!self || !m_workspacePath.isEmpty())
        co_return;
    m_workspacePath
        = AgentWorkspace::displayPath(resolveFolder(AgentWorkspaceConfig::workspace(config), m_deps.defaultFolder()));
    Q_EMIT changed();
    refreshBootstrapStatus();
}

QCoro::Task<void> OnboardingWorkspace::ensureDefaultWorkspace()
{
    if (!m_deps.connectionMode || m_deps.connectionMode() != ConnectionMode::local)
        co_return;
    const QPointer<OnboardingWorkspace> self(this);
    const Object config = co_await m_deps.loadConfig();
    if (!self)
        co_return;
    const std::optional<QString> configured = AgentWorkspaceConfig::workspace(config);
    const QString folder = resolveFolder(configured, m_deps.defaultFolder());
    std::optional<QString> bootstrapError;
    const std::optional<QString> reason = AgentWorkspace::bootstrapSafety(folder).unsafeReason;
    if (!reason) {
        try {
            AgentWorkspace::bootstrap(folder);
        } catch (const AgentWorkspaceError &error) {
            bootstrapError = error.message();
        }
    }
    if (reason) {
        m_workspaceStatus = QStringLiteral("Workspace not touched: ") + *reason;
    } else if (bootstrapError) {
        m_workspaceStatus = QStringLiteral("Failed to create workspace: ") + *bootstrapError;
    } else if (configured.value_or(QString()).trimmed().isEmpty()) {
        // The configuration names no workspace yet: record the default, on a fresh load.
        Object fresh = co_await m_deps.loadConfig();
        if (!self)
            co_return;
        AgentWorkspaceConfig::setWorkspace(fresh, AgentWorkspace::displayPath(folder));
        std::optional<QString> failure;
        try {
            co_await m_deps.saveConfig(std::move(fresh));
        } catch (...) {
            failure = GatewayErrors::describe(std::current_exception());
        }
        if (!self)
            co_return;
        if (failure)
            m_workspaceStatus = QStringLiteral("Failed to save config: ") + *failure;
    }
    Q_EMIT changed();
    refreshBootstrapStatus();
}

void OnboardingWorkspace::refreshBootstrapStatus()
{
    m_needsBootstrap = AgentWorkspace::needsBootstrap(resolveFolder(m_workspacePath, m_deps.defaultFolder()));
    // Every refresh is reported: a workspace that still needs its ritual re-arms the first chat.
    Q_EMIT changed();
}

} // namespace vantrel
