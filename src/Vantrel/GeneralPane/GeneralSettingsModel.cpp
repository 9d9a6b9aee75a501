#include "Vantrel/GeneralPane/GeneralSettingsModel.h"

#include "Vantrel/Account/AccountHttp.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Account/SignInAttempts.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/Config/VantrelRuntimeState.h"
#include "Vantrel/Connection/CanvasPanelHost.h"
#include "Vantrel/Connection/GatewayDiscoveryPreferences.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/GeneralPane/AccountDeletion.h"
#include "Vantrel/GeneralPane/AppearanceMode.h"
#include "Vantrel/GeneralPane/DataExport.h"
#include "Vantrel/GeneralPane/LogRevealer.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Logging/LogLocator.h"
#include "Vantrel/NodeMode/MacNodeModeCoordinator.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>

namespace vantrel {

namespace {

EnvironmentMap processEnvironment()
{
    EnvironmentMap map;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        map.insert(key, env.value(key));
    return map;
}

} // namespace

GeneralSettingsModel::Dependencies GeneralSettingsModel::Dependencies::live()
{
    Dependencies deps;
    deps.state = &AppStateStore::shared();
    deps.health = HealthStore::current();
    deps.gateway = &GatewayProcessManager::shared();
    deps.auth = SharedInstance<AuthStore>::current();
    deps.signInAttempts = SharedInstance<SignInAttempts>::current();
    deps.defaults = UserDefaults::standard();
    deps.probe = []() -> QCoro::Task<RemoteGatewayProbeResult> {
        return RemoteGatewayProbe::run(RemoteGatewayProbe::Dependencies::live());
    };
    deps.checkEnvironment
        = []() -> QCoro::Task<GatewayEnvironmentStatus> { return GatewayEnvironment::check(ToolContext::current()); };
    deps.snapshotPaths = [] { return GatewayConnection::shared().snapshotPaths(); };
    deps.mainSessionKey = []() -> QCoro::Task<QString> { return GatewayConnection::shared().mainSessionKey(3000); };
    deps.readDaemonLoaded = []() -> QCoro::Task<std::optional<bool>> {
        return GatewayLaunchAgentManager::readDaemonLoaded(ToolContext::current());
    };
    deps.attachOnly = [] {
        return QFileInfo::exists(GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(ToolContext::current()));
    };
    deps.computedPaths = [] { return VantrelRuntimeState::paths(processEnvironment(), QDir::homePath()); };
    deps.listSessions = []() -> QCoro::Task<chat::VantrelChatSessionsListResponse> {
        MacGatewayChatTransport transport;
        auto list = co_await transport.listSessions(std::nullopt);
        co_return list;
    };
    deps.chatHistory = [](QString key) -> QCoro::Task<chat::VantrelChatHistoryPayload> {
        return GatewayConnection::shared().chatHistory(std::move(key), std::nullopt, std::nullopt);
    };
    deps.endpoints = [] { return AccountEndpoints::current(*UserDefaults::standard()); };
    deps.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    deps.revealer = LogRevealer::makeDesktop();
    deps.bestLogFile = [] { return LogLocator::bestLogFile(); };
    deps.logDir = [] { return LogLocator::logDir(); };
    deps.hideCanvas = [] { CanvasPanelHost::shared().hideCanvas(); };
    deps.setPreferredGateway = [](const QString &stableID) {
        if (MacNodeModeCoordinator *node = MacNodeModeCoordinator::shared())
            node->setPreferredGatewayStableID(stableID);
        else
            GatewayDiscoveryPreferences::setPreferredStableID(stableID);
    };
    return deps;
}

GeneralSettingsModel::GeneralSettingsModel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.defaults)
        m_deps.defaults = UserDefaults::standard();
    if (m_deps.state) {
        // Only a change to off puts the panel away; switching it on shows nothing.
        connect(m_deps.state, &AppState::canvasEnabledChanged, this, [this] {
            if (!m_deps.state->canvasEnabled() && m_deps.hideCanvas)
                m_deps.hideCanvas();
        });
    }
}

GeneralSettingsModel::~GeneralSettingsModel() = default;

void GeneralSettingsModel::setChooseExportPath(std::function<QCoro::Task<std::optional<QString>>()> choose)
{
    m_deps.chooseExportPath = std::move(choose);
}

bool GeneralSettingsModel::isActive() const
{
    return m_deps.state && !m_deps.state->isPaused();
}

void GeneralSettingsModel::setActive(bool active)
{
    if (m_deps.state)
        m_deps.state->setIsPaused(!active);
}

bool GeneralSettingsModel::cameraEnabled() const
{
    return m_deps.defaults->boolValue(AppDefaultsKeys::cameraEnabled);
}

void GeneralSettingsModel::setCameraEnabled(bool enabled)
{
    if (enabled == cameraEnabled() && m_deps.defaults->contains(AppDefaultsKeys::cameraEnabled))
        return;
    m_deps.defaults->setBool(AppDefaultsKeys::cameraEnabled, enabled);
    Q_EMIT cameraEnabledChanged();
}

QString GeneralSettingsModel::appearanceMode() const
{
    return m_deps.defaults->string(AppearanceMode::defaultsKey).value_or(AppearanceMode::systemValue);
}

void GeneralSettingsModel::applyStoredAppearance(const UserDefaults &defaults)
{
    if (const std::optional<QString> stored = defaults.string(AppearanceMode::defaultsKey))
        AppearanceMode::apply(*stored);
}

void GeneralSettingsModel::setAppearanceMode(const QString &mode)
{
    if (mode == appearanceMode())
        return;
    m_deps.defaults->setString(AppearanceMode::defaultsKey, mode);
    AppearanceMode::apply(mode);
    Q_EMIT appearanceModeChanged();
}

void GeneralSettingsModel::paneShown()
{
    if (m_deps.isPreview)
        return;
    refreshGatewayStatus();
    refreshRuntimeDiagnostics();
}

// ---- remote test ----

void GeneralSettingsModel::setRemoteStatus(RemoteStatus status)
{
    if (m_remoteStatus == status)
        return;
    m_remoteStatus = std::move(status);
    Q_EMIT remoteStatusChanged();
}

void GeneralSettingsModel::startRemoteTest()
{
    runDetached(testRemote(), QStringLiteral("General settings: test the remote connection"));
}

QCoro::Task<void> GeneralSettingsModel::testRemote()
{
    QPointer<GeneralSettingsModel> self(this);
    setRemoteStatus(RemoteStatus::checking());
    RemoteGatewayProbeResult result = RemoteGatewayProbeResult::failed(QStringLiteral("Remote test unavailable"));
    if (m_deps.probe) {
        auto probe = m_deps.probe;
        result = co_await probe();
    }
    if (self)
        self->setRemoteStatus(GeneralSettingsTexts::remoteStatusFor(result));
}

void GeneralSettingsModel::applyDiscoveredGateway(const DiscoveredGateway &gateway)
{
    if (m_deps.setPreferredGateway)
        m_deps.setPreferredGateway(gateway.stableID);
    if (!m_deps.state)
        return;
    if (m_deps.configWriter)
        GatewayDiscoverySelectionSupport::applyRemoteSelection(gateway, *m_deps.state, *m_deps.configWriter);
    else
        GatewayDiscoverySelectionSupport::applyRemoteSelection(gateway, *m_deps.state);
}

// ---- gateway status and readiness ----

void GeneralSettingsModel::refreshGatewayStatus()
{
    runDetached(runGatewayStatusRefresh(), QStringLiteral("General settings: refresh gateway status"));
}

void GeneralSettingsModel::refreshRuntimeDiagnostics()
{
    runDetached(runRuntimeDiagnosticsRefresh(), QStringLiteral("General settings: refresh runtime diagnostics"));
}

QCoro::Task<void> GeneralSettingsModel::runGatewayStatusRefresh()
{
    QPointer<GeneralSettingsModel> self(this);
    if (!m_deps.checkEnvironment)
        co_return;
    auto check = m_deps.checkEnvironment;
    const GatewayEnvironmentStatus status = co_await check();
    if (!self)
        co_return;
    if (!(self->m_gatewayStatus == status)) {
        self->m_gatewayStatus = status;
        Q_EMIT self->gatewayStatusChanged();
    }
    co_await self->runRuntimeDiagnosticsRefresh();
}

QCoro::Task<void> GeneralSettingsModel::runRuntimeDiagnosticsRefresh()
{
    QPointer<GeneralSettingsModel> self(this);
    const GatewayConnection::SnapshotPaths reported
        = m_deps.snapshotPaths ? m_deps.snapshotPaths() : GatewayConnection::SnapshotPaths {};
    QString mainKey = QStringLiteral("agent:main:main");
    if (m_deps.mainSessionKey) {
        auto query = m_deps.mainSessionKey;
        mainKey = co_await query();
    }
    if (!self)
        co_return;
    std::optional<bool> loaded;
    if (self->m_deps.readDaemonLoaded) {
        auto query = self->m_deps.readDaemonLoaded;
        loaded = co_await query();
    }
    if (!self)
        co_return;
    const VantrelRuntimePaths computed
        = self->m_deps.computedPaths ? self->m_deps.computedPaths() : VantrelRuntimePaths {};
    self->m_runtimeStateDir = GeneralSettingsTexts::readinessValue(reported.stateDir, computed.stateDirURL);
    self->m_runtimeConfigPath = GeneralSettingsTexts::readinessValue(reported.configPath, computed.configURL);
    self->m_runtimeMainSessionKey = mainKey;
    self->m_runtimeLaunchAgentLoaded = loaded.value_or(false);
    self->m_runtimeAttachOnly = self->m_deps.attachOnly && self->m_deps.attachOnly();
    Q_EMIT self->runtimeChanged();
}

void GeneralSettingsModel::retryHealth()
{
    if (m_deps.health && !m_deps.health->isRefreshing())
        runDetached(m_deps.health->refresh(true), QStringLiteral("General settings: refresh gateway health"));
}

std::optional<GeneralSettingsModel::Alert> GeneralSettingsModel::revealLogs()
{
    const std::optional<QString> file = m_deps.bestLogFile ? m_deps.bestLogFile() : std::nullopt;
    if (file && m_deps.revealer) {
        m_deps.revealer->revealFile(*file);
        return std::nullopt;
    }
    QString folder = m_deps.logDir ? m_deps.logDir() : QString();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return Alert { QStringLiteral("Log file not found"),
        QStringLiteral("Looked for vantrel logs in ") + folder
            + QStringLiteral(".\nRun a health check or send a message to generate activity, then try again.") };
}

// ---- your data ----

void GeneralSettingsModel::setExportStatus(std::optional<QString> status)
{
    if (m_exportStatus == status)
        return;
    m_exportStatus = std::move(status);
    Q_EMIT exportStatusChanged();
}

void GeneralSettingsModel::setDeleteStatus(std::optional<QString> status)
{
    if (m_deleteStatus == status)
        return;
    m_deleteStatus = std::move(status);
    Q_EMIT deleteStatusChanged();
}

QCoro::Task<void> GeneralSettingsModel::exportAllData()
{
    QPointer<GeneralSettingsModel> self(this);
    const quint64 generation = ++m_exportGeneration;
    const auto failed = [&self](const QString &description) {
        if (self)
            self->setExportStatus(QStringLiteral("Export failed: ") + description);
    };
    if (!m_deps.listSessions || !m_deps.chatHistory) {
        failed(QStringLiteral("the gateway is not available"));
        co_return;
    }
    auto listSessions = m_deps.listSessions;
    auto chatHistory = m_deps.chatHistory;
    chat::VantrelChatSessionsListResponse list;
    std::exception_ptr listError;
    try {
        list = co_await listSessions();
    } catch (...) {
        listError = std::current_exception();
    }
    if (listError) {
        failed(GatewayErrors::describe(listError));
        co_return;
    }

    QList<DataExport::SessionExport> sessions;
    sessions.reserve(list.sessions.size());
    for (const chat::VantrelChatSessionEntry &entry : std::as_const(list.sessions)) {
        DataExport::SessionExport session { entry, std::nullopt, std::nullopt };
        try {
            const chat::VantrelChatHistoryPayload history = co_await chatHistory(entry.key);
            session.messages = history.messages;
        } catch (...) {
            session.historyError = GatewayErrors::describe(std::current_exception());
        }
        sessions.append(std::move(session));
    }
    if (!self)
        co_return;
    if (const auto failure = DataExport::failureBeforeSaving(sessions)) {
        self->setExportStatus(*failure);
        co_return;
    }
    const std::optional<QByteArray> data = DataExport::assemble(sessions);
    if (!data) {
        failed(QStringLiteral("a message could not be written as JSON"));
        co_return;
    }
    if (!self->m_deps.chooseExportPath)
        co_return;
    auto choose = self->m_deps.chooseExportPath;
    const std::optional<QString> path = co_await choose();
    if (!self || !path || path->isEmpty())
        co_return;
    if (const auto error = DataExport::writeFile(*path, *data)) {
        failed(*error);
        co_return;
    }
    const QString status = DataExport::successStatus(sessions);
    self->setExportStatus(status);
    if (status != DataExport::exportedSuccessfully)
        co_return;
    // Clears this export's line only: a later export's status stays.
    auto clear = [self, generation] {
        if (self && self->m_exportGeneration == generation && self->m_exportStatus == DataExport::exportedSuccessfully)
            self->setExportStatus(std::nullopt);
    };
    if (self->m_deps.later)
        self->m_deps.later(self->m_deps.exportStatusLifetime, std::move(clear));
    else
        QTimer::singleShot(self->m_deps.exportStatusLifetime, self.data(), std::move(clear));
}

AccountEndpoints GeneralSettingsModel::endpoints() const
{
    return m_deps.endpoints ? m_deps.endpoints() : AccountEndpoints::current(*m_deps.defaults);
}

QCoro::Task<void> GeneralSettingsModel::deleteAccount()
{
    QPointer<GeneralSettingsModel> self(this);
    QPointer<AuthStore> auth(m_deps.auth);
    std::optional<QString> token;
    if (auth) {
        auto loaded = co_await auth->loadToken();
        token = std::move(loaded);
    }
    if (!self)
        co_return;
    if (!token || token->isEmpty()) {
        self->setDeleteStatus(AccountDeletion::notSignedIn);
        co_return;
    }
    const QUrl url = AccountDeletion::deleteUrl(self->endpoints());
    if (!url.isValid())
        co_return;
    if (!AccountDeletion::isSafeForToken(url)) {
        self->setDeleteStatus(AccountDeletion::insecureAddress);
        co_return;
    }
    if (!self->m_deps.network && !self->m_ownNetwork)
        self->m_ownNetwork = std::make_unique<QNetworkAccessManager>();
    QNetworkAccessManager *network = self->m_deps.network ? self->m_deps.network : self->m_ownNetwork.get();
    const AccountHttp::Reply reply = co_await AccountHttp::send(
        *network, AccountDeletion::makeRequest(url, *token), "DELETE", {}, AccountDeletion::timeLimit);
    if (!self)
        co_return;
    if (reply.status == 200 && !reply.transportFailed && auth)
        co_await auth->signOut();
    if (self)
        self->setDeleteStatus(AccountDeletion::statusFor(reply));
}

// ---- account and legal pages ----

QUrl GeneralSettingsModel::signUpUrl()
{
    QString query = QStringLiteral("/auth/signup?source=mac-app&callback=vantrel://auth/callback");
    if (m_deps.signInAttempts)
        query += QStringLiteral("&state=") + m_deps.signInAttempts->begin();
    return AccountDeletion::sitePage(endpoints(), query);
}

void GeneralSettingsModel::openSignUp()
{
    const QUrl url = signUpUrl();
    if (url.isValid() && m_deps.openUrl)
        m_deps.openUrl(url);
}

void GeneralSettingsModel::signOut()
{
    if (m_deps.auth)
        runDetached(m_deps.auth->signOut(), QStringLiteral("General settings: sign out"));
}

QUrl GeneralSettingsModel::legalUrl(const QString &path) const
{
    return AccountDeletion::sitePage(endpoints(), path);
}

void GeneralSettingsModel::openLegal(const QString &path)
{
    const QUrl url = legalUrl(path);
    if (url.isValid() && m_deps.openUrl)
        m_deps.openUrl(url);
}

} // namespace vantrel
