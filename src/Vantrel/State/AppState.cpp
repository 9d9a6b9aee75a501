#include "AppState.h"

#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/SpeechLocale.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Logging/Logger.h"
#include "VoiceWakeTriggers.h"

#include <QLocale>
#include <QTimer>

namespace vantrel {

using protocol::AnyCodable;
namespace Keys = AppDefaultsKeys;

namespace {

const Logger &logger()
{
    static const Logger l = Logger::make(QStringLiteral("app"));
    return l;
}

// Collaborators that do nothing, for a state made without them.
class NoServices final : public AppStateServices
{
};

class NoExecApprovals final : public ExecApprovalsDefaultsStore
{
public:
    ExecApprovalsResolvedDefaults resolveDefaults() override { return {}; }
    bool updateDefaults(const std::function<void(ExecApprovalsDefaults &)> &) override { return true; }
};

class NoConfig final : public GatewayConfigAccess
{
public:
    Object load() override { return {}; }
    std::optional<QString> save(const Object &) override { return std::nullopt; }
    std::unique_ptr<QObject> watch(std::function<void()>) override { return nullptr; }
};

} // namespace

const QStringList &AppState::iconOverrideChoices()
{
    static const QStringList choices { QStringLiteral("system"), QStringLiteral("idle"), QStringLiteral("mainBash"),
        QStringLiteral("mainRead"), QStringLiteral("mainWrite"), QStringLiteral("mainEdit"),
        QStringLiteral("mainOther"), QStringLiteral("otherBash"), QStringLiteral("otherRead"),
        QStringLiteral("otherWrite"), QStringLiteral("otherEdit"), QStringLiteral("otherOther") };
    return choices;
}

AppState::AppState(bool preview, AppStateDependencies deps, QObject *parent)
    : QObject(parent)
    , m_defaults(deps.defaults ? deps.defaults : std::make_shared<UserDefaults>())
    , m_services(deps.services ? deps.services : std::make_shared<NoServices>())
    , m_config(deps.config ? deps.config : std::make_shared<NoConfig>())
    , m_execApprovals(deps.execApprovals ? deps.execApprovals : std::make_shared<NoExecApprovals>())
    , m_loginName(deps.loginName ? deps.loginName : [] { return ProcessInfoSupport::loginName(); })
    , m_voiceWakeSupported(deps.voiceWakeSupported.value_or(voiceWakeSupported()))
    , m_voiceWakeSyncDelayMs(deps.voiceWakeSyncDelayMs)
{
    // 1-2: bookkeeping; a process under tests never acts outside itself unless told so.
    m_isInitializing = true;
    m_isPreview = preview || deps.runningTests.value_or(ProcessInfoSupport::isRunningTests());

    // 3: the user defaults.
    loadUserDefaults();
    if (!m_defaults->string(Keys::voiceWakeLocaleID)) {
        m_voiceWakeLocaleID = deps.currentLocaleID ? deps.currentLocaleID() : QLocale().name();
        // The C locale (LANG=C or unset) names no language: recognition runs in its fallback,
        // and that is the language the settings show.
        if (SpeechLocale::namesNoLanguage(m_voiceWakeLocaleID))
            m_voiceWakeLocaleID = SpeechLocale::fallback;
    }

    // 4: the connection settings from the configuration file and the defaults.
    loadConnectionSettings();

    // 5
    m_canvasEnabled = m_defaults->storedBool(Keys::canvasEnabled).value_or(true);
    m_execApprovalMode = ExecQuickModes::fromSecurity(m_execApprovals->resolveDefaults().security);
    m_automationBridgeEnabled = m_defaults->storedBool(Keys::automationBridgeEnabled).value_or(true);

    // 6: the login agent's presence, applied again once known.
    if (!m_isPreview) {
        auto read = [](QPointer<AppState> self, std::shared_ptr<AppStateServices> services) -> QCoro::Task<void> {
            const bool installed = co_await services->launchAgentStatus();
            if (self)
                self->setLaunchAtLogin(installed);
        };
        QTimer::singleShot(0, this, [this, read] {
            runDetached(read(QPointer<AppState>(this), m_services), QStringLiteral("Launch at login: read the state"));
        });
    }

    // 7: voice features stay off without their permissions; no prompt at start.
    if (m_plinderEnabled && !m_services->voicePermissionsGranted())
        setPlinderEnabled(false);
    if (m_talkEnabled && !m_services->voicePermissionsGranted())
        setTalkEnabledFlag(false);

    // 8
    if (!m_isPreview) {
        queueVoiceWakeRefresh();
        queueTask([this]() -> QCoro::Task<void> { co_await m_services->setTalkModeEnabled(m_talkEnabled); });
    }

    // 9-10
    m_isInitializing = false;
    if (!m_isPreview)
        startConfigWatcher();
}

AppState::~AppState()
{
    m_configWatcher.reset();
}

void AppState::loadUserDefaults()
{
    auto &d = *m_defaults;
    m_onboardingSeen = d.boolValue(Keys::onboardingSeen);
    m_isPaused = d.boolValue(Keys::pauseEnabled);
    m_launchAtLogin = false;
    m_debugPaneEnabled = d.boolValue(Keys::debugPaneEnabled);
    m_plinderEnabled = d.boolValue(Keys::plinderEnabled) && m_voiceWakeSupported;

    const QStringList storedTriggers = d.stringArray(Keys::plinderTriggers).value_or(QStringList());
    m_plinderTriggerWords = sanitizeVoiceWakeTriggers(storedTriggers);
    if (!m_isPreview && (m_plinderTriggerWords != storedTriggers || !d.stringArray(Keys::plinderTriggers)))
        d.setStringArray(Keys::plinderTriggers, m_plinderTriggerWords);

    auto chime = [&](const QString &key) {
        const auto stored = d.object(key);
        const auto decoded = stored ? VoiceWakeChime::fromJson(*stored) : std::nullopt;
        return decoded.value_or(VoiceWakeChime::fallback());
    };
    m_voiceWakeTriggerChime = chime(Keys::voiceWakeTriggerChime);
    m_voiceWakeSendChime = chime(Keys::voiceWakeSendChime);

    // These three missing values are written also in preview.
    if (const auto stored = d.storedBool(Keys::iconAnimationsEnabled)) {
        m_iconAnimationsEnabled = *stored;
    } else {
        m_iconAnimationsEnabled = true;
        d.setBool(Keys::iconAnimationsEnabled, true);
    }
    m_showDockIcon = d.boolValue(Keys::showDockIcon);
    m_voiceWakeMicID = d.string(Keys::voiceWakeMicID).value_or(QString());
    m_voiceWakeMicName = d.string(Keys::voiceWakeMicName).value_or(QString());
    m_voiceWakeLocaleID = d.string(Keys::voiceWakeLocaleID).value_or(QString());
    m_voiceWakeAdditionalLocaleIDs = d.stringArray(Keys::voiceWakeAdditionalLocaleIDs).value_or(QStringList());
    m_voicePushToTalkEnabled = d.storedBool(Keys::voicePushToTalkEnabled).value_or(true);
    m_talkEnabled = d.boolValue(Keys::talkEnabled);
    if (const auto stored = d.storedBool(Keys::heartbeatsEnabled)) {
        m_heartbeatsEnabled = *stored;
    } else {
        m_heartbeatsEnabled = true;
        d.setBool(Keys::heartbeatsEnabled, true);
    }
    const auto storedOverride = d.string(Keys::iconOverride);
    if (storedOverride && iconOverrideChoices().contains(*storedOverride)) {
        m_iconOverride = *storedOverride;
    } else {
        m_iconOverride = QStringLiteral("system");
        d.setString(Keys::iconOverride, m_iconOverride);
    }
}

template<typename T> bool AppState::assign(T &member, const T &value, void (AppState::*changed)())
{
    if (member == value)
        return false;
    member = value;
    Q_EMIT(this->*changed)();
    return true;
}

void AppState::queue(std::function<void()> work)
{
    QTimer::singleShot(0, this, std::move(work));
}

void AppState::queueTask(std::function<QCoro::Task<void>()> work)
{
    // A task that outlives the state must not touch it: the work runs only while the state
    // exists, and the services it calls are kept alive by the task itself.
    QTimer::singleShot(0, this, [work = std::move(work)] {
        auto running = [](std::function<QCoro::Task<void>()> w) -> QCoro::Task<void> {
            try {
                co_await w();
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("settings reaction failed"),
                    { { QStringLiteral("error"), QString::fromUtf8(e.what()) } });
            }
        };
        runDetached(running(work), QStringLiteral("App state: settings reaction"));
    });
}

void AppState::queueVoiceWakeRefresh()
{
    auto services = m_services;
    QPointer<AppState> self(this);
    queueTask([services, self]() -> QCoro::Task<void> {
        if (self)
            co_await services->refreshVoiceWakeRuntime(*self);
    });
}

// Setters. Stores are skipped in preview; observers hear only real changes.

void AppState::setIsPaused(bool value)
{
    assign(m_isPaused, value, &AppState::isPausedChanged);
    if (effectsEnabled())
        m_defaults->setBool(Keys::pauseEnabled, value);
}

void AppState::setLaunchAtLogin(bool value)
{
    assign(m_launchAtLogin, value, &AppState::launchAtLoginChanged);
    if (!effectsEnabled() || m_isInitializing)
        return;
    auto services = m_services;
    queue([this, services] {
        const bool enabled = m_launchAtLogin;
        runDetached([](std::shared_ptr<AppStateServices> s,
                        bool e) -> QCoro::Task<void> { co_await s->setLaunchAgent(e); }(services, enabled),
            QStringLiteral("App state: set launch at login"));
    });
}

void AppState::setOnboardingSeen(bool value)
{
    assign(m_onboardingSeen, value, &AppState::onboardingSeenChanged);
    if (effectsEnabled())
        m_defaults->setBool(Keys::onboardingSeen, value);
}

void AppState::setDebugPaneEnabled(bool value)
{
    assign(m_debugPaneEnabled, value, &AppState::debugPaneEnabledChanged);
    if (effectsEnabled())
        m_defaults->setBool(Keys::debugPaneEnabled, value);
    m_services->refreshCanvasDebugStatus(); // also in preview
}

void AppState::setPlinderEnabled(bool value)
{
    assign(m_plinderEnabled, value, &AppState::plinderEnabledChanged);
    if (!effectsEnabled())
        return;
    m_defaults->setBool(Keys::plinderEnabled, value);
    queueVoiceWakeRefresh();
}

void AppState::setPlinderTriggerWords(const QStringList &value)
{
    assign(m_plinderTriggerWords, value, &AppState::plinderTriggerWordsChanged);
    if (!effectsEnabled())
        return;
    m_defaults->setStringArray(Keys::plinderTriggers, value);
    if (m_plinderEnabled)
        queueVoiceWakeRefresh();
    scheduleVoiceWakeGlobalSyncIfNeeded();
}

void AppState::storeChime(const QString &key, const VoiceWakeChime &chime)
{
    m_defaults->set(key, chime.toJson());
}

void AppState::setVoiceWakeTriggerChime(const VoiceWakeChime &value)
{
    assign(m_voiceWakeTriggerChime, value, &AppState::voiceWakeTriggerChimeChanged);
    if (effectsEnabled())
        storeChime(Keys::voiceWakeTriggerChime, value);
}

void AppState::setVoiceWakeSendChime(const VoiceWakeChime &value)
{
    assign(m_voiceWakeSendChime, value, &AppState::voiceWakeSendChimeChanged);
    if (effectsEnabled())
        storeChime(Keys::voiceWakeSendChime, value);
}

void AppState::setIconAnimationsEnabled(bool value)
{
    assign(m_iconAnimationsEnabled, value, &AppState::iconAnimationsEnabledChanged);
    if (effectsEnabled())
        m_defaults->setBool(Keys::iconAnimationsEnabled, value);
}

void AppState::setShowDockIcon(bool value)
{
    assign(m_showDockIcon, value, &AppState::showDockIconChanged);
    if (!effectsEnabled())
        return;
    m_defaults->setBool(Keys::showDockIcon, value);
    auto services = m_services;
    queue([services] { services->updateDockVisibility(); });
}

void AppState::setVoiceWakeMicID(const QString &value)
{
    assign(m_voiceWakeMicID, value, &AppState::voiceWakeMicIDChanged);
    if (!effectsEnabled())
        return;
    m_defaults->setString(Keys::voiceWakeMicID, value);
    if (m_plinderEnabled)
        queueVoiceWakeRefresh();
}

void AppState::setVoiceWakeMicName(const QString &value)
{
    assign(m_voiceWakeMicName, value, &AppState::voiceWakeMicNameChanged);
    if (effectsEnabled())
        m_defaults->setString(Keys::voiceWakeMicName, value);
}

void AppState::setVoiceWakeLocaleID(const QString &value)
{
    assign(m_voiceWakeLocaleID, value, &AppState::voiceWakeLocaleIDChanged);
    if (!effectsEnabled())
        return;
    m_defaults->setString(Keys::voiceWakeLocaleID, value);
    if (m_plinderEnabled)
        queueVoiceWakeRefresh();
}

void AppState::setVoiceWakeAdditionalLocaleIDs(const QStringList &value)
{
    assign(m_voiceWakeAdditionalLocaleIDs, value, &AppState::voiceWakeAdditionalLocaleIDsChanged);
    if (effectsEnabled())
        m_defaults->setStringArray(Keys::voiceWakeAdditionalLocaleIDs, value);
}

void AppState::setVoicePushToTalkEnabled(bool value)
{
    assign(m_voicePushToTalkEnabled, value, &AppState::voicePushToTalkEnabledChanged);
    if (effectsEnabled())
        m_defaults->setBool(Keys::voicePushToTalkEnabled, value);
}

void AppState::setTalkEnabledFlag(bool value)
{
    assign(m_talkEnabled, value, &AppState::talkEnabledChanged);
    if (!effectsEnabled())
        return;
    m_defaults->setBool(Keys::talkEnabled, value);
    queueTask([this]() -> QCoro::Task<void> { co_await m_services->setTalkModeEnabled(m_talkEnabled); });
}

void AppState::setSeamColorHex(const std::optional<QString> &value)
{
    assign(m_seamColorHex, value, &AppState::seamColorHexChanged);
}

void AppState::setIconOverride(const QString &value)
{
    assign(m_iconOverride, value, &AppState::iconOverrideChanged);
    if (effectsEnabled())
        m_defaults->setString(Keys::iconOverride, value);
}

void AppState::setIsWorking(bool value)
{
    assign(m_isWorking, value, &AppState::isWorkingChanged);
}

void AppState::setHasUnreadMessage(bool value)
{
    assign(m_hasUnreadMessage, value, &AppState::hasUnreadMessageChanged);
}

void AppState::setEarBoostActive(bool value)
{
    assign(m_earBoostActive, value, &AppState::earBoostActiveChanged);
}

void AppState::setBlinkTick(int value)
{
    assign(m_blinkTick, value, &AppState::blinkTickChanged);
}

void AppState::setSendCelebrationTick(int value)
{
    assign(m_sendCelebrationTick, value, &AppState::sendCelebrationTickChanged);
}

void AppState::setHeartbeatsEnabled(bool value)
{
    assign(m_heartbeatsEnabled, value, &AppState::heartbeatsEnabledChanged);
    // Kept across launches like every other switch.
    if (effectsEnabled())
        m_defaults->setBool(Keys::heartbeatsEnabled, value);
}

void AppState::setConnectionMode(ConnectionMode value)
{
    assign(m_connectionMode, value, &AppState::connectionModeChanged);
    if (!effectsEnabled())
        return;
    m_defaults->setString(Keys::connectionMode, rawValue(value));
    syncGatewayConfigIfNeeded();
}

void AppState::setRemoteTransport(RemoteTransport value)
{
    assign(m_remoteTransport, value, &AppState::remoteTransportChanged);
    syncGatewayConfigIfNeeded();
}

void AppState::setCanvasEnabled(bool value)
{
    assign(m_canvasEnabled, value, &AppState::canvasEnabledChanged);
    if (effectsEnabled())
        m_defaults->setBool(Keys::canvasEnabled, value);
}

void AppState::setExecApprovalMode(ExecApprovalQuickMode value)
{
    assign(m_execApprovalMode, value, &AppState::execApprovalModeChanged);
    if (!effectsEnabled())
        return;
    // One read-modify-write: askFallback and autoAllowSkills stay as the file has them.
    if (!m_execApprovals->updateDefaults([value](ExecApprovalsDefaults &defaults) {
            defaults.security = ExecQuickModes::security(value);
            defaults.ask = ExecQuickModes::ask(value);
        }))
        showStoredExecApprovalMode();
}

void AppState::showStoredExecApprovalMode()
{
    // A mode the file did not take is not in force: show the one that is.
    assign(m_execApprovalMode, ExecQuickModes::fromSecurity(m_execApprovals->resolveDefaults().security),
        &AppState::execApprovalModeChanged);
}

void AppState::syncExecApprovalMode(ExecApprovalQuickMode value)
{
    assign(m_execApprovalMode, value, &AppState::execApprovalModeChanged);
    if (!effectsEnabled())
        return;
    // The settings chose the ask mode themselves ("Always Ask" included): only the security
    // follows the quick mode.
    if (!m_execApprovals->updateDefaults(
            [value](ExecApprovalsDefaults &defaults) { defaults.security = ExecQuickModes::security(value); }))
        showStoredExecApprovalMode();
}

void AppState::setCanvasPanelVisible(bool value)
{
    assign(m_canvasPanelVisible, value, &AppState::canvasPanelVisibleChanged);
}

void AppState::setAutomationBridgeEnabled(bool value)
{
    assign(m_automationBridgeEnabled, value, &AppState::automationBridgeEnabledChanged);
    if (!effectsEnabled())
        return;
    m_defaults->setBool(Keys::automationBridgeEnabled, value);
    queueTask([this]() -> QCoro::Task<void> {
        if (m_automationBridgeEnabled)
            co_await m_services->startAutomationBridge();
        else
            co_await m_services->stopAutomationBridge();
    });
}

void AppState::setRemoteTarget(const QString &value)
{
    assign(m_remoteTarget, value, &AppState::remoteTargetChanged);
    if (!effectsEnabled())
        return;
    m_defaults->setString(Keys::remoteTarget, value);
    syncGatewayConfigIfNeeded();
}

void AppState::setRemoteUrl(const QString &value)
{
    assign(m_remoteUrl, value, &AppState::remoteUrlChanged);
    syncGatewayConfigIfNeeded();
}

void AppState::setRemoteToken(const QString &value)
{
    assign(m_remoteToken, value, &AppState::remoteTokenChanged);
    if (!m_isApplyingRemoteTokenConfig) {
        setRemoteTokenDirty(true);
        setRemoteTokenUnsupported(false);
        syncGatewayConfigIfNeeded();
    }
}

void AppState::setRemoteTokenDirty(bool value)
{
    assign(m_remoteTokenDirty, value, &AppState::remoteTokenDirtyChanged);
}

void AppState::setRemoteTokenUnsupported(bool value)
{
    assign(m_remoteTokenUnsupported, value, &AppState::remoteTokenUnsupportedChanged);
}

void AppState::setRemoteIdentity(const QString &value)
{
    assign(m_remoteIdentity, value, &AppState::remoteIdentityChanged);
    if (effectsEnabled())
        m_defaults->setString(Keys::remoteIdentity, value);
}

void AppState::setRemoteProjectRoot(const QString &value)
{
    assign(m_remoteProjectRoot, value, &AppState::remoteProjectRootChanged);
    if (effectsEnabled())
        m_defaults->setString(Keys::remoteProjectRoot, value);
}

void AppState::setRemoteCliPath(const QString &value)
{
    assign(m_remoteCliPath, value, &AppState::remoteCliPathChanged);
    if (effectsEnabled())
        m_defaults->setString(Keys::remoteCliPath, value);
}

} // namespace vantrel
