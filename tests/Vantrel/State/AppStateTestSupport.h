#pragma once
// Recording collaborators for the application state's tests.

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "VantrelProtocol/Json.h"

#include <QObject>

#include <vector>

namespace vantrel::test {

class RecordingServices : public AppStateServices
{
public:
    void updateDockVisibility() override { ++dockUpdates; }
    QCoro::Task<void> refreshVoiceWakeRuntime(AppState &) override
    {
        ++voiceRefreshes;
        co_return;
    }
    QCoro::Task<void> setTalkModeEnabled(bool enabled) override
    {
        talkControllerCalls.push_back(enabled);
        co_return;
    }
    void refreshCanvasDebugStatus() override { ++canvasRefreshes; }
    QCoro::Task<void> startAutomationBridge() override
    {
        bridgeCalls.push_back(true);
        co_return;
    }
    QCoro::Task<void> stopAutomationBridge() override
    {
        bridgeCalls.push_back(false);
        co_return;
    }
    QCoro::Task<bool> launchAgentStatus() override
    {
        auto copy = launchAgentInstalled; // a copy: co_return moves from what it names
        co_return copy;
    }
    QCoro::Task<void> setLaunchAgent(bool enabled) override
    {
        launchAgentSets.push_back(enabled);
        co_return;
    }
    bool voicePermissionsGranted() override { return permissionsGranted; }
    QCoro::Task<bool> ensureVoiceWakePermissions(bool) override
    {
        ++prompts;
        auto copy = promptAnswer;
        co_return copy;
    }
    void talkModeRefused() override { ++talkRefusals; }
    QCoro::Task<void> voiceWakeSetTriggers(QStringList triggers) override
    {
        triggerSends.push_back(triggers);
        co_return;
    }
    QCoro::Task<void> talkMode(bool enabled, QString phase) override
    {
        talkModeCalls.emplace_back(enabled, phase);
        co_return;
    }

    int dockUpdates = 0;
    int voiceRefreshes = 0;
    int canvasRefreshes = 0;
    int prompts = 0;
    int talkRefusals = 0;
    bool permissionsGranted = true;
    bool promptAnswer = false;
    bool launchAgentInstalled = false;
    std::vector<bool> talkControllerCalls;
    std::vector<bool> bridgeCalls;
    std::vector<bool> launchAgentSets;
    std::vector<QStringList> triggerSends;
    std::vector<std::pair<bool, QString>> talkModeCalls;
};

// The configuration file held in memory; a test fires the watcher itself.
class MemoryConfig : public GatewayConfigAccess
{
public:
    Object load() override { return root; }
    std::optional<QString> save(const Object &value) override
    {
        ++attempts;
        if (failWith)
            return failWith;
        root = value;
        ++saves;
        return std::nullopt;
    }
    std::unique_ptr<QObject> watch(std::function<void()> onChange) override
    {
        changed = std::move(onChange);
        return std::make_unique<QObject>();
    }
    void setJson(const char *json) { root = protocol::Json::parse(QByteArray(json))->asObject(); }
    QByteArray json() const { return *protocol::Json::serialize(protocol::AnyCodable(root)); }

    Object root;
    std::optional<QString> failWith;
    int saves = 0;
    int attempts = 0; // failed ones too
    std::function<void()> changed;
};

class MemoryExecApprovals : public ExecApprovalsDefaultsStore
{
public:
    ExecApprovalsResolvedDefaults resolveDefaults() override
    {
        const ExecApprovalsDefaults d = stored.value_or(ExecApprovalsDefaults {});
        ExecApprovalsResolvedDefaults r;
        r.security = d.security.value_or(ExecSecurity::deny);
        r.ask = d.ask.value_or(ExecAsk::onMiss);
        r.askFallback = d.askFallback.value_or(ExecSecurity::deny);
        r.autoAllowSkills = d.autoAllowSkills.value_or(false);
        return r;
    }
    bool updateDefaults(const std::function<void(ExecApprovalsDefaults &)> &mutate) override
    {
        if (full)
            return false;
        ExecApprovalsDefaults d = stored.value_or(ExecApprovalsDefaults {});
        mutate(d);
        stored = d;
        return true;
    }
    std::optional<ExecApprovalsDefaults> stored;
    bool full = false; // a disk that takes nothing
};

struct StateFixture
{
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    std::shared_ptr<MemoryConfig> config = std::make_shared<MemoryConfig>();
    std::shared_ptr<MemoryExecApprovals> approvals = std::make_shared<MemoryExecApprovals>();

    AppStateDependencies deps(bool voiceSupported = true) const
    {
        AppStateDependencies d;
        d.defaults = defaults;
        d.services = services;
        d.config = config;
        d.execApprovals = approvals;
        d.runningTests = false;
        d.voiceWakeSupported = voiceSupported;
        d.loginName = [] { return QStringLiteral("alice"); };
        d.currentLocaleID = [] { return QStringLiteral("en_US"); };
        d.voiceWakeSyncDelayMs = 20;
        return d;
    }
    std::unique_ptr<AppState> make(bool preview = false, bool voiceSupported = true) const
    {
        return std::make_unique<AppState>(preview, deps(voiceSupported));
    }
};

// Lets every queued main-thread task run.
void drainEvents();

} // namespace vantrel::test
