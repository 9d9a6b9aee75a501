#pragma once
// The agent workspace as onboarding sets it up: which folder it is (the configured
// agents.defaults.workspace, else the default folder), creating it with its seed files when
// that is safe (local mode only), recording the default in the configuration when none is
// named, and whether the agent's first-run ritual is still ahead (which offers the first chat).
// Failures end in `workspaceStatus`; nothing is thrown. Main thread only.

#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace vantrel {

class OnboardingWorkspace : public QObject
{
    Q_OBJECT
public:
    using Object = protocol::AnyCodable::Object;

    struct Dependencies
    {
        // ConfigStore::load() (never fails: an unreadable configuration reads as empty).
        std::function<QCoro::Task<Object>()> loadConfig;
        // ConfigStore::save(); throws its error.
        std::function<QCoro::Task<void>(Object)> saveConfig;
        // VantrelPaths::workspaceURL().
        std::function<QString()> defaultFolder;
        std::function<ConnectionMode()> connectionMode;

        static Dependencies live(std::function<ConnectionMode()> connectionMode);
    };

    explicit OnboardingWorkspace(Dependencies dependencies, QObject *parent = nullptr);

    // The folder in display form ("~" for the home folder); empty until loaded.
    const QString &workspacePath() const { return m_workspacePath; }
    const std::optional<QString> &workspaceStatus() const { return m_workspaceStatus; }
    bool needsBootstrap() const { return m_needsBootstrap; }

    // Fills workspacePath once.
    QCoro::Task<void> loadWorkspaceDefaults();
    // Local mode: checks, creates and records the workspace; a failure lands in workspaceStatus.
    QCoro::Task<void> ensureDefaultWorkspace();
    void refreshBootstrapStatus();

    // The folder a configured path names: trimmed, "~" expanded; the default when blank.
    static QString resolveFolder(const std::optional<QString> &configured, const QString &defaultFolder);

Q_SIGNALS:
    void changed();

private:
    Dependencies m_deps;
    QString m_workspacePath;
    std::optional<QString> m_workspaceStatus;
    bool m_needsBootstrap = false;
};

} // namespace vantrel
