#pragma once
// systemctl --user: enable --now in place of bootstrap, disable --now in place of bootout,
// restart in place of kickstart -k, show in place of print. Every call is time-limited.

#include "ServiceManager.h"

#include <QStringList>

namespace vantrel::devtool {

class SystemdServiceManager : public ServiceManager
{
public:
    SystemdServiceManager(ProcessRunner &runner, QString systemctl)
        : m_runner(runner)
        , m_systemctl(std::move(systemctl))
    {
    }
    QString name() const override { return QStringLiteral("systemd"); }
    QCoro::Task<std::optional<QString>> enableAndStart(QString label, QString unitPath) override;
    QCoro::Task<std::optional<QString>> disableAndStop(QString label, QString unitPath) override;
    QCoro::Task<std::optional<QString>> restart(QString label, QString unitPath) override;
    QCoro::Task<ServiceState> state(QString label, QString unitPath) override;

    // Whether a user manager answers at all.
    static QCoro::Task<bool> available(ProcessRunner &runner, QString systemctl);

private:
    struct Run
    {
        bool ok = false;
        QString output;
        QString error;
    };
    QCoro::Task<Run> systemctl(QStringList args);

    ProcessRunner &m_runner;
    QString m_systemctl;
};

} // namespace vantrel::devtool
