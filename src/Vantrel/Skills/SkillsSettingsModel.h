#pragma once
// The state behind the Skills tab (and onboarding's skills page): loads the gateway's skills
// report, installs a skill through one of its install options, turns a skill on or off and
// stores its API key or an environment value. Every failure ends in `error` (a load) or
// `statusMessage` (an operation); nothing throws and nothing is kept between runs. Main thread
// only. Status texts name a key, never its value.

#include "Vantrel/Skills/SkillsGateway.h"
#include "Vantrel/Support/ConnectionMode.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace vantrel {

enum class InstallTarget { gateway, local };
QString rawValue(InstallTarget target);
std::optional<InstallTarget> installTargetFromRaw(const QString &raw);
inline constexpr InstallTarget allInstallTargets[] = { InstallTarget::gateway, InstallTarget::local };

class SkillsSettingsModel : public QObject
{
    Q_OBJECT
public:
    // The tab gives the gateway this long for an install; the reply is awaited that long plus
    // a margin.
    static constexpr int installTimeoutMs = 300000;

    struct Environment
    {
        SkillsGateway gateway;
        std::function<ConnectionMode()> connectionMode;
        // Switches the app to local mode and waits (bounded) until the switch has been applied
        // and the connection points at this machine's gateway; false when it did not happen.
        std::function<QCoro::Task<bool>()> switchToLocal;
        // The shared connection and app state.
        static Environment live();
    };

    explicit SkillsSettingsModel(Environment environment, QObject *parent = nullptr);
    explicit SkillsSettingsModel(QObject *parent = nullptr);

    const QList<SkillStatus> &skills() const { return m_skills; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &statusMessage() const { return m_status; }
    const QSet<QString> &busySkills() const { return m_busy; }
    bool isBusy(const QString &skillKey) const { return m_busy.contains(skillKey); }

    QCoro::Task<void> refresh();
    QCoro::Task<void> install(SkillStatus skill, SkillInstallOption option, InstallTarget target);
    QCoro::Task<void> setEnabled(QString skillKey, bool enabled);
    QCoro::Task<void> updateEnv(QString skillKey, QString envKey, QString value, bool isPrimary);

    // Sorted by name in code-point order; equal names keep the gateway's order.
    static QList<SkillStatus> sortedByName(QList<SkillStatus> skills);

Q_SIGNALS:
    // Any of the observable properties changed.
    void changed();

private:
    void setBusy(const QString &skillKey, bool busy);
    void setStatus(std::optional<QString> text);
    QCoro::Task<void> sendUpdate(QString skillKey, SkillsGateway::Object params, QString successText);

    Environment m_env;
    QList<SkillStatus> m_skills;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_status;
    QSet<QString> m_busy;
    // Busy marks are counted per key, so overlapping operations on one skill keep it busy
    // until the last one ends.
    QHash<QString, int> m_busyCount;
};

} // namespace vantrel
