#pragma once
// The service-manager layer of the development tool: enable and start, stop and disable,
// restart and query one user service described by a unit file. Two backends: systemd's user
// manager (systemctl --user) and a direct one that runs the unit's command itself, for
// machines and tests without a user manager. Failures come back as texts, never thrown.

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vantrel {
class ProcessRunner;
}

namespace vantrel::devtool {

struct ServiceState
{
    bool loaded = false; // installed and known to the manager
    bool active = false; // its process runs
    std::optional<qint64> pid;
};

class ServiceManager
{
public:
    virtual ~ServiceManager() = default;
    virtual QString name() const = 0;
    // The unit file is already written; make it known, enable and start it.
    virtual QCoro::Task<std::optional<QString>> enableAndStart(QString label, QString unitPath) = 0;
    virtual QCoro::Task<std::optional<QString>> disableAndStop(QString label, QString unitPath) = 0;
    virtual QCoro::Task<std::optional<QString>> restart(QString label, QString unitPath) = 0;
    virtual QCoro::Task<ServiceState> state(QString label, QString unitPath) = 0;

    // VANTREL_SERVICE_MANAGER=systemd|direct picks one; otherwise systemd when its user
    // manager answers, else direct.
    static QCoro::Task<std::unique_ptr<ServiceManager>> make(ProcessRunner &runner);
};

} // namespace vantrel::devtool
