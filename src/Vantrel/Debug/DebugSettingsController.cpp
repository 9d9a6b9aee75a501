#include "DebugSettingsController.h"

#include "Vantrel/Config/ModelChoice.h"
#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Connection/WorkActivitySink.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/ModelCatalogLoader.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Sessions/GatewaySessionLoader.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Usage/WorkActivityStore.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Awaits a canvas call: its value, or nothing with the failure described in `error`.
template<typename T> QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> call, std::optional<QString> &error)
{
    try {
        T value = co_await std::move(call);
        co_return value;
    } catch (...) {
        error = describeError(std::current_exception(), u"unknown error"_s);
    }
    co_return std::nullopt;
}

// A folder handed back by the canvas is used only when it is an absolute, clean path: nothing
// the session key holds can lead the sample page outside it.
bool isCleanAbsoluteFolder(const QString &directory)
{
    return QDir::isAbsolutePath(directory) && QDir::cleanPath(directory) == directory
        && !directory.split(u'/').contains(u".."_s);
}

} // namespace

DebugSettingsController::DebugSettingsController(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    if (!m_deps.defaults)
        m_deps.defaults = UserDefaults::standard();
    if (!m_deps.toolContext) {
        m_deps.toolContext = [defaults = m_deps.defaults] {
            ToolContext context = ToolContext::current();
            context.defaults = std::make_shared<UserDefaultsReader>(defaults);
            return context;
        };
    }
    if (!m_deps.uninstallGatewayService) {
        m_deps.uninstallGatewayService = [this]() -> QCoro::Task<std::optional<QString>> {
            const ToolContext context = m_deps.toolContext();
            return GatewayLaunchAgentManager::set(
                context, false, QCoreApplication::applicationFilePath(), GatewayEnvironment::gatewayPort(context));
        };
    }
    if (!m_deps.applyIconOverride) {
        m_deps.applyIconOverride = [](IconOverrideSelection selection) {
            if (AppState *state = SharedInstance<AppState>::current())
                state->setIconOverride(IconOverrideSelections::rawValue(selection));
            if (auto *store = dynamic_cast<WorkActivityStore *>(&WorkActivitySink::shared()))
                store->resolveIconState(selection);
        };
    }
    if (!m_deps.diagnosePorts)
        m_deps.diagnosePorts = [](ConnectionMode mode) { return PortGuardian::shared().diagnose(mode); };
    if (!m_deps.killProcess)
        m_deps.killProcess = [](qint64 pid) { return DebugActions::killProcess(pid); };
    if (!m_deps.resetTunnel)
        m_deps.resetTunnel = [] { return DebugActions::resetGatewayTunnel(); };
    if (!m_deps.loadModels)
        m_deps.loadModels = [](QString path) { return ModelCatalogLoader::load(std::move(path)); };
    if (!m_deps.sendDebugVoice)
        m_deps.sendDebugVoice = [] { return DebugActions::sendDebugVoice(); };
    if (!m_deps.deepLinkKey)
        m_deps.deepLinkKey = [] { return DeepLinkHandler::shared().expectedKey(); };
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.configPath)
        m_deps.configPath = [] { return VantrelPaths::configURL(); };
    if (!m_deps.defaultSessionStorePath)
        m_deps.defaultSessionStorePath = [] { return GatewaySessionLoader::defaultStorePath(); };

    m_launchAgentWriteDisabled = QFileInfo::exists(markerPath());
    m_gatewayRootInput = m_deps.defaults->string(QString::fromLatin1(projectRootKey))
                             .value_or(CommandResolver::projectRoot(m_deps.toolContext()));
}

DebugSettingsController::DebugSettingsController(QObject *parent)
    : DebugSettingsController(Dependencies(), parent)
{
}

DebugSettingsController::~DebugSettingsController() = default;

// ---- pure helpers ----

QString DebugSettingsController::effectiveCanvasKey(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    return trimmed.isEmpty() ? u"main"_s : trimmed;
}

QString DebugSettingsController::samplePage(const QString &generated)
{
    QString page = uR"html(<!doctype html>
<html>
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>Canvas Debug</title>
  <style>
    :root { color-scheme: dark; }
    body { margin: 0; padding: 16px; background: #0a0a0f; color: #fff; font: 13px ui-monospace, monospace; }
    .row { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; margin-bottom: 12px; }
    .pill { padding: 4px 10px; border-radius: 999px; background: rgba(255,255,255,0.08); }
    .muted { color: rgba(255,255,255,0.6); }
    button { padding: 4px 12px; border: 0; border-radius: 999px; background: #22c55e; color: #000; font: inherit; }
    .panel { padding: 12px; border-radius: 12px; background: rgba(255,255,255,0.05); }
    .grid { display: grid; grid-template-columns: repeat(12, 1fr); gap: 8px; margin-top: 12px; }
    .box { grid-column: span 4; height: 80px; border-radius: 8px; background: linear-gradient(135deg, #3b82f6, #a855f7); }
  </style>
</head>
<body>
  <div class="row">
    <span class="pill">Canvas Debug</span>
    <span class="pill muted">generated: %1</span>
    <span class="pill muted">userAgent: <span id="ua"></span></span>
    <button id="btn">Click me</button>
    <span class="pill">count: <span id="count">0</span></span>
  </div>
  <div class="panel">
    <div class="muted">This is a local file served by the canvas scheme handler.</div>
    <div class="grid">
      <div class="box"></div><div class="box"></div><div class="box"></div>
      <div class="box"></div><div class="box"></div><div class="box"></div>
    </div>
  </div>
  <script>
    window.addEventListener('load', function () {
      document.getElementById('ua').textContent = navigator.userAgent;
      var count = 0;
      document.getElementById('btn').addEventListener('click', function () {
        count += 1;
        document.getElementById('count').textContent = String(count);
        document.title = 'Canvas Debug (' + count + ')';
      });
    });
  </script>
</body>
</html>
)html"_s;
    return page.arg(generated.toHtmlEscaped());
}

QString DebugSettingsController::sampleDeepLink(const QString &key)
{
    const QString message = QString::fromLatin1(QUrl::toPercentEncoding(u"Hello from deep link"_s));
    return u"vantrel://agent?message="_s + message + u"&key="_s + key;
}

QString DebugSettingsController::maskedKey(const QString &key)
{
    if (key.isEmpty())
        return {};
    const qsizetype shown = std::min<qsizetype>(4, key.size() / 4);
    return QString(key.size() - shown, QChar(0x2022)) + key.right(shown);
}

// ---- gateway startup ----

QString DebugSettingsController::markerPath() const
{
    return GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(m_deps.toolContext());
}

void DebugSettingsController::setLaunchAgentWriteDisabled(bool disabled)
{
    const ToolContext context = m_deps.toolContext();
    m_launchAgentWriteError = GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(context, disabled);
    if (m_launchAgentWriteError) {
        m_launchAgentWriteDisabled = QFileInfo::exists(markerPath());
        Q_EMIT changed();
        return;
    }
    m_launchAgentWriteDisabled = disabled;
    Q_EMIT changed();
    if (disabled) {
        // Not awaited; its outcome is not shown here.
        [](auto uninstall) -> QCoro::Task<void> {
            const std::optional<QString> failure = co_await uninstall();
            Q_UNUSED(failure)
        }(m_deps.uninstallGatewayService);
    }
}

// ---- experiments ----

QString DebugSettingsController::iconOverrideRaw() const
{
    return m_deps.defaults->string(QString::fromLatin1(iconOverrideKey)).value_or(u"system"_s);
}

void DebugSettingsController::setIconOverrideRaw(const QString &raw)
{
    m_deps.defaults->setString(QString::fromLatin1(iconOverrideKey), raw);
    if (const std::optional<IconOverrideSelection> selection = IconOverrideSelections::fromRawValue(raw))
        m_deps.applyIconOverride(*selection);
    Q_EMIT changed();
}

// ---- deep-link key ----

QCoro::Task<void> DebugSettingsController::loadDeepLinkKey()
{
    QPointer<DebugSettingsController> self(this);
    const QString key = co_await m_deps.deepLinkKey();
    if (!self)
        co_return;
    m_deepLinkKey = key;
    Q_EMIT changed();
}

void DebugSettingsController::setDeepLinkKeyRevealed(bool revealed)
{
    m_keyRevealed = revealed;
    Q_EMIT changed();
}

// ---- ports ----

int DebugSettingsController::gatewayPort() const
{
    return GatewayEnvironment::gatewayPort(m_deps.toolContext());
}

ConnectionMode DebugSettingsController::connectionMode() const
{
    return CommandResolver::connectionSettings(m_deps.toolContext()).mode;
}

QCoro::Task<void> DebugSettingsController::runPortCheck()
{
    QPointer<DebugSettingsController> self(this);
    ++m_portCheckInFlight;
    m_portKillStatus.reset();
    Q_EMIT changed();
    const ConnectionMode mode = connectionMode();
    QList<PortGuardian::PortReport> reports = co_await m_deps.diagnosePorts(mode);
    if (!self)
        co_return;
    m_portReports = std::move(reports);
    m_portCheckInFlight = 0;
    Q_EMIT changed();
}

std::optional<PortGuardian::ReportListener> DebugSettingsController::listedListener(qint32 pid) const
{
    for (const PortGuardian::PortReport &report : m_portReports) {
        for (const PortGuardian::ReportListener &listener : report.listeners) {
            if (listener.pid == pid)
                return listener;
        }
    }
    return std::nullopt;
}

QCoro::Task<void> DebugSettingsController::requestKill(qint32 pid)
{
    const std::optional<PortGuardian::ReportListener> listener = listedListener(pid);
    if (!listener)
        co_return; // only a listener the last check found can be killed from here
    if (listener->expected) {
        m_pendingKill = *listener;
        Q_EMIT changed();
        Q_EMIT killConfirmationRequested(*listener);
        co_return;
    }
    co_await killConfirmed(pid);
}

QCoro::Task<void> DebugSettingsController::confirmPendingKill()
{
    if (!m_pendingKill)
        co_return;
    const qint32 pid = m_pendingKill->pid;
    m_pendingKill.reset();
    Q_EMIT changed();
    co_await killConfirmed(pid);
}

void DebugSettingsController::cancelPendingKill()
{
    m_pendingKill.reset();
    Q_EMIT changed();
}

QCoro::Task<void> DebugSettingsController::killConfirmed(qint32 pid)
{
    QPointer<DebugSettingsController> self(this);
    const DebugActionResult result = co_await m_deps.killProcess(pid);
    if (!self)
        co_return;
    if (!result.ok()) {
        m_portKillStatus = u"Kill "_s + QString::number(pid) + u" failed: "_s + result.text();
        Q_EMIT changed();
        co_return;
    }
    co_await runPortCheck();
    if (!self)
        co_return;
    // Said after the check, which clears the status when it starts.
    m_portKillStatus = u"Sent kill to "_s + QString::number(pid) + u"."_s;
    Q_EMIT changed();
}

QCoro::Task<void> DebugSettingsController::resetGatewayTunnel()
{
    QPointer<DebugSettingsController> self(this);
    m_tunnelResetInFlight = true;
    m_tunnelResetStatus.reset();
    Q_EMIT changed();
    const DebugActionResult result = co_await m_deps.resetTunnel();
    if (!self)
        co_return;
    m_tunnelResetStatus = result.text();
    Q_EMIT changed();
    co_await runPortCheck();
    if (!self)
        co_return;
    m_tunnelResetInFlight = false;
    Q_EMIT changed();
}

// ---- paths ----

void DebugSettingsController::saveRelayRoot()
{
    m_deps.defaults->setString(QString::fromLatin1(projectRootKey), m_gatewayRootInput);
    Q_EMIT changed();
}

void DebugSettingsController::resetRelayRoot()
{
    m_gatewayRootInput = QDir(m_deps.toolContext().home).filePath(u"Projects/vantrel"_s);
    saveRelayRoot();
}

void DebugSettingsController::loadSessionStorePath()
{
    QString path = m_deps.defaultSessionStorePath();
    QFile file(m_deps.configPath());
    if (file.open(QIODevice::ReadOnly)) {
        if (const std::optional<ConfigRoot> root = VantrelConfigFile::parseConfigData(file.readAll())) {
            const auto session = root->find(u"session"_s);
            if (session != root->end() && session->second.isObject()) {
                if (const protocol::AnyCodable *store = session->second.find(u"store"_s); store && store->isString())
                    path = store->asString();
            }
        }
    }
    m_sessionStorePath = path;
    Q_EMIT changed();
}

void DebugSettingsController::saveSessionStorePath()
{
    QString store = m_sessionStorePath.trimmed();
    if (store.isEmpty())
        store = m_deps.defaultSessionStorePath();
    const QString path = m_deps.configPath();
    ConfigRoot root;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_sessionStoreSaveError = u"Could not read "_s + path + u": "_s + file.errorString();
            Q_EMIT changed();
            return;
        }
        std::optional<ConfigRoot> parsed = VantrelConfigFile::parseConfigData(file.readAll());
        if (!parsed) {
            m_sessionStoreSaveError
                = u"The configuration file is not a JSON object; fix it before saving (nothing was changed)."_s;
            Q_EMIT changed();
            return;
        }
        root = std::move(*parsed);
    }
    protocol::AnyCodable::Object session;
    if (const auto it = root.find(u"session"_s); it != root.end() && it->second.isObject())
        session = it->second.asObject();
    session[u"store"_s] = protocol::AnyCodable(store);
    root[u"session"_s] = protocol::AnyCodable(std::move(session));
    const ConfigSaveOutcome outcome = VantrelConfigFile::saveDict(root);
    if (outcome.status == ConfigSaveOutcome::Status::written)
        m_sessionStoreSaveError.reset();
    else
        m_sessionStoreSaveError = outcome.message.isEmpty() ? u"The configuration was not saved."_s : outcome.message;
    Q_EMIT changed();
}

QString DebugSettingsController::modelCatalogPath() const
{
    return m_deps.defaults->string(QString::fromLatin1(modelCatalogPathKey)).value_or(QString());
}

void DebugSettingsController::setModelCatalogPath(const QString &path)
{
    m_deps.defaults->setString(QString::fromLatin1(modelCatalogPathKey), path);
    Q_EMIT changed();
}

QCoro::Task<void> DebugSettingsController::reloadModels()
{
    if (m_modelsLoading)
        co_return;
    QPointer<DebugSettingsController> self(this);
    m_modelsLoading = true;
    m_modelsError.reset();
    const QString bumpKey = QString::fromLatin1(modelCatalogReloadBumpKey);
    m_deps.defaults->set(bumpKey, UserDefaults::Value(m_deps.defaults->integer(bumpKey).value_or(0) + 1));
    Q_EMIT changed();
    std::optional<QString> error;
    std::optional<int> count;
    try {
        const QList<ModelChoice> models = co_await m_deps.loadModels(modelCatalogPath());
        count = int(models.size());
    } catch (...) {
        error = describeError(std::current_exception(), u"unknown error"_s);
    }
    if (!self)
        co_return;
    m_modelsCount = count;
    m_modelsError = error;
    m_modelsLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> DebugSettingsController::catalogFileChosen(std::optional<QString> path)
{
    if (!path)
        co_return;
    setModelCatalogPath(*path);
    co_await reloadModels();
}

// ---- debug voice ----

QCoro::Task<void> DebugSettingsController::sendVoiceDebug()
{
    if (m_debugSendInFlight)
        co_return;
    QPointer<DebugSettingsController> self(this);
    m_debugSendInFlight = true;
    m_debugSendError.reset();
    m_debugSendStatus.reset();
    Q_EMIT changed();
    const DebugActionResult result = co_await m_deps.sendDebugVoice();
    if (!self)
        co_return;
    m_debugSendInFlight = false;
    if (result.ok())
        m_debugSendStatus = result.value;
    else
        m_debugSendError = result.text();
    Q_EMIT changed();
}

// ---- canvas ----

CanvasManaging &DebugSettingsController::canvas() const
{
    return m_deps.canvas ? *m_deps.canvas : CanvasManager::shared();
}

QCoro::Task<void> DebugSettingsController::canvasPresent()
{
    QPointer<DebugSettingsController> self(this);
    m_canvasError.reset();
    Q_EMIT changed();
    const QString key = effectiveCanvasKey(m_canvasSessionKey);
    std::optional<QString> error;
    const auto shown = co_await attempt(canvas().showDetailed(key, u"/"_s, std::nullopt), error);
    if (!self)
        co_return;
    if (shown)
        m_canvasStatus = u"dir: "_s + shown->directory;
    else
        m_canvasError = error;
    Q_EMIT changed();
}

void DebugSettingsController::canvasHide()
{
    canvas().hideCanvas();
    m_canvasStatus = u"hidden"_s;
    m_canvasError.reset();
    Q_EMIT changed();
}

QCoro::Task<void> DebugSettingsController::canvasWriteSamplePage()
{
    QPointer<DebugSettingsController> self(this);
    m_canvasError.reset();
    Q_EMIT changed();
    const QString key = effectiveCanvasKey(m_canvasSessionKey);
    std::optional<QString> error;
    const auto shown = co_await attempt(canvas().showDetailed(key, u"/"_s, std::nullopt), error);
    if (!self)
        co_return;
    if (shown && !isCleanAbsoluteFolder(shown->directory))
        error = u"The canvas gave no usable folder for this session."_s;
    if (error) {
        m_canvasError = error;
        Q_EMIT changed();
        co_return;
    }
    const QString filePath = QDir(shown->directory).filePath(u"index.html"_s);
    const QString generated = m_deps.now().toUTC().toString(Qt::ISODate);
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(samplePage(generated).toUtf8()) < 0 || !file.commit()) {
        m_canvasError = file.errorString();
        Q_EMIT changed();
        co_return;
    }
    m_canvasStatus = u"wrote: "_s + filePath;
    Q_EMIT changed();
    const auto again = co_await attempt(canvas().showDetailed(key, u"/"_s, std::nullopt), error);
    if (!self)
        co_return;
    if (!again) {
        m_canvasError = error;
        Q_EMIT changed();
    }
}

QCoro::Task<void> DebugSettingsController::canvasEval()
{
    QPointer<DebugSettingsController> self(this);
    m_canvasError.reset();
    m_canvasEvalResult.reset();
    Q_EMIT changed();
    const QString key = effectiveCanvasKey(m_canvasSessionKey);
    std::optional<QString> error;
    const auto value = co_await attempt(canvas().eval(key, m_canvasEvalJS), error);
    if (!self)
        co_return;
    if (value)
        m_canvasEvalResult = value;
    else
        m_canvasError = error;
    Q_EMIT changed();
}

QCoro::Task<void> DebugSettingsController::canvasSnapshot()
{
    QPointer<DebugSettingsController> self(this);
    m_canvasError.reset();
    m_canvasSnapshotPath.reset();
    Q_EMIT changed();
    const QString key = effectiveCanvasKey(m_canvasSessionKey);
    std::optional<QString> error;
    const auto path = co_await attempt(canvas().snapshot(key, std::nullopt), error);
    if (!self)
        co_return;
    if (path)
        m_canvasSnapshotPath = path;
    else
        m_canvasError = error;
    Q_EMIT changed();
}

// ---- previews ----

void DebugSettingsController::showPortReports(QList<PortGuardian::PortReport> reports)
{
    m_portReports = std::move(reports);
    Q_EMIT changed();
}

void DebugSettingsController::showCanvasState(std::optional<QString> status, std::optional<QString> error,
    std::optional<QString> evalResult, std::optional<QString> snapshotPath)
{
    m_canvasStatus = std::move(status);
    m_canvasError = std::move(error);
    m_canvasEvalResult = std::move(evalResult);
    m_canvasSnapshotPath = std::move(snapshotPath);
    Q_EMIT changed();
}

void DebugSettingsController::showCatalogState(std::optional<int> count, std::optional<QString> error)
{
    m_modelsCount = count;
    m_modelsError = std::move(error);
    Q_EMIT changed();
}

void DebugSettingsController::showLaunchAgentError(QString error)
{
    m_launchAgentWriteError = std::move(error);
    Q_EMIT changed();
}

} // namespace vantrel
