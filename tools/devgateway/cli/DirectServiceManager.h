#pragma once
// Runs a unit's command itself, in a session of its own, with the unit's environment and
// output files, and remembers it by pid and start time (so a reused pid is never taken for
// it). For machines and tests without a systemd user manager.

#include "ServiceManager.h"

namespace vantrel::devtool {

class DirectServiceManager : public ServiceManager
{
public:
    QString name() const override { return QStringLiteral("direct"); }
    QCoro::Task<std::optional<QString>> enableAndStart(QString label, QString unitPath) override;
    QCoro::Task<std::optional<QString>> disableAndStop(QString label, QString unitPath) override;
    QCoro::Task<std::optional<QString>> restart(QString label, QString unitPath) override;
    QCoro::Task<ServiceState> state(QString label, QString unitPath) override;

private:
    static QString pidFile(const QString &label);
    static std::optional<qint64> runningPid(const QString &label);
    std::optional<QString> start(const QString &label, const QString &unitPath);
    QCoro::Task<void> stop(QString label);
};

} // namespace vantrel::devtool
