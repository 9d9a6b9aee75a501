#include "Vantrel/Skills/SkillsSettingsModel.h"

#include "Vantrel/Connection/ConnectionModeCoordinator.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/State/AppState.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace vantrel {

namespace {

// How long an install on this machine waits for the switch to local mode to take effect.
constexpr auto localSwitchLimit = std::chrono::seconds(20);
constexpr auto localSwitchPoll = std::chrono::milliseconds(100);

bool pointsAtLocalGateway()
{
    const GatewayEndpointState &state = GatewayEndpointStore::shared().state();
    return ConnectionModeCoordinator::shared().lastMode() == ConnectionMode::local
        && state.mode() == ConnectionMode::local && state.kind() == GatewayEndpointState::Kind::ready;
}

QCoro::Task<bool> switchAppToLocal()
{
    AppStateStore::shared().setConnectionMode(ConnectionMode::local);
    const auto deadline = std::chrono::steady_clock::now() + localSwitchLimit;
    while (!pointsAtLocalGateway()) {
        if (std::chrono::steady_clock::now() >= deadline)
            co_return false;
        co_await QCoro::sleepFor(localSwitchPoll);
    }
    co_return AppStateStore::shared().connectionMode() == ConnectionMode::local;
}

} // namespace

QString rawValue(InstallTarget target)
{
    return target == InstallTarget::gateway ? QStringLiteral("gateway") : QStringLiteral("local");
}

std::optional<InstallTarget> installTargetFromRaw(const QString &raw)
{
    for (InstallTarget target : allInstallTargets) {
        if (rawValue(target) == raw)
            return target;
    }
    return std::nullopt;
}

SkillsSettingsModel::Environment SkillsSettingsModel::Environment::live()
{
    Environment env;
    env.gateway = SkillsGateway::over();
    env.connectionMode = [] { return AppStateStore::shared().connectionMode(); };
    env.switchToLocal = [] { return switchAppToLocal(); };
    return env;
}

SkillsSettingsModel::SkillsSettingsModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

SkillsSettingsModel::SkillsSettingsModel(QObject *parent)
    : SkillsSettingsModel(Environment::live(), parent)
{
}

QList<SkillStatus> SkillsSettingsModel::sortedByName(QList<SkillStatus> skills)
{
    // QString's operator< compares UTF-16 code units; surrogate pairs sort above the BMP
    // private-use block, so compare by code points to keep plain text order.
    std::stable_sort(skills.begin(), skills.end(), [](const SkillStatus &a, const SkillStatus &b) {
        const QList<uint> left = a.name.toUcs4();
        const QList<uint> right = b.name.toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
    return skills;
}

void SkillsSettingsModel::setBusy(const QString &skillKey, bool busy)
{
    const int count = m_busyCount.value(skillKey) + (busy ? 1 : -1);
    m_busyCount.insert(skillKey, count);
    if (count <= 0) {
        m_busyCount.remove(skillKey);
        m_busy.remove(skillKey);
    } else {
        m_busy.insert(skillKey);
    }
    Q_EMIT changed();
}

void SkillsSettingsModel::setStatus(std::optional<QString> text)
{
    m_status = std::move(text);
    Q_EMIT changed();
}

QCoro::Task<void> SkillsSettingsModel::refresh()
{
    if (m_loading)
        co_return;
    QPointer<SkillsSettingsModel> self(this);
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    std::optional<SkillsStatusReport> report;
    std::optional<QString> failure;
    try {
        auto status = m_env.gateway.status;
        report = co_await status();
    } catch (...) {
        failure = skillsFailureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (report)
        m_skills = sortedByName(std::move(report->skills));
    else
        m_error = failure;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> SkillsSettingsModel::sendUpdate(QString skillKey, SkillsGateway::Object params, QString successText)
{
    QPointer<SkillsSettingsModel> self(this);
    setBusy(skillKey, true);
    std::optional<QString> text;
    try {
        auto update = m_env.gateway.update;
        co_await update(std::move(params));
        text = successText;
    } catch (...) {
        text = skillsFailureText(std::current_exception());
    }
    if (!self)
        co_return;
    setStatus(text);
    co_await refresh();
    if (self)
        setBusy(skillKey, false);
}

QCoro::Task<void> SkillsSettingsModel::setEnabled(QString skillKey, bool enabled)
{
    SkillsGateway::Object params { { QStringLiteral("skillKey"), skillKey }, { QStringLiteral("enabled"), enabled } };
    const QString success = enabled ? QStringLiteral("Skill enabled") : QStringLiteral("Skill disabled");
    co_await sendUpdate(skillKey, std::move(params), success);
}

QCoro::Task<void> SkillsSettingsModel::updateEnv(QString skillKey, QString envKey, QString value, bool isPrimary)
{
    SkillsGateway::Object params { { QStringLiteral("skillKey"), skillKey } };
    if (isPrimary)
        params.insert_or_assign(QStringLiteral("apiKey"), value);
    else
        params.insert_or_assign(
            QStringLiteral("env"), protocol::AnyCodable(protocol::AnyCodable::Object { { envKey, value } }));
    const QString success = isPrimary ? QStringLiteral("Saved API key") : QStringLiteral("Saved ") + envKey;
    co_await sendUpdate(skillKey, std::move(params), success);
}

QCoro::Task<void> SkillsSettingsModel::install(SkillStatus skill, SkillInstallOption option, InstallTarget target)
{
    QPointer<SkillsSettingsModel> self(this);
    const QString skillKey = skill.skillKey;
    setBusy(skillKey, true);
    bool send = true;
    if (target == InstallTarget::local && m_env.connectionMode && m_env.connectionMode() != ConnectionMode::local) {
        setStatus(QStringLiteral("Switched to Local mode to install on this computer"));
        bool switched = false;
        if (m_env.switchToLocal) {
            auto switchToLocal = m_env.switchToLocal;
            switched = co_await switchToLocal();
        }
        if (!self)
            co_return;
        // An install meant for this machine never goes to another gateway.
        if (!switched) {
            setStatus(QStringLiteral("Couldn't switch to Local mode"));
            send = false;
        }
    }
    if (send) {
        std::optional<QString> text;
        try {
            auto install = m_env.gateway.install;
            const SkillInstallResult result = co_await install(skill.name, option.id, installTimeoutMs);
            text = result.message;
        } catch (...) {
            text = skillsFailureText(std::current_exception());
        }
        if (!self)
            co_return;
        setStatus(text);
    }
    co_await refresh();
    if (self)
        setBusy(skillKey, false);
}

} // namespace vantrel
