#pragma once
// Whether a node that asks to pair silently may be approved without an alert: when the app
// reaches its gateway host over SSH (remote mode over SSH, the configured remote target), the
// login user can log in there with a public key and run a no-op. The probe runs the real ssh
// client in batch mode, never prompts, and only talks to a host whose key is already known
// ("StrictHostKeyChecking=yes"). A setting turns silent approval off altogether.

#include "Vantrel/Gateway/CommandResolver.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel {

class Logger;

struct NodeSilentApprovalSettings
{
    // The user default that allows silent approvals (on when absent).
    static constexpr char enabledKey[] = "vantrel.pairing.silentApprovalOverSSH";

    std::function<bool()> enabled;
    // True only in remote mode over SSH; discovered gateways are never probed.
    std::function<bool()> remoteOverSSH;
    // The configured remote target ("user@host:port").
    std::function<QString()> remoteTarget;
    std::function<QString()> localUser;
    // The ssh client (tests use a wrapper with their own configuration, or a refusing one).
    QString sshProgram = QString::fromLatin1(CommandResolver::sshClient);
    // A hard limit on one probe on top of ssh's own connection time-out.
    std::chrono::milliseconds probeTimeout { 20000 };

    static NodeSilentApprovalSettings live();
};

namespace NodeSilentApproval {

struct SSHTarget
{
    QString host;
    int port = 22;
};

// The options the probe passes to ssh, in order.
QStringList probeOptions();
// The configured target when silent approval may use it: in remote mode over SSH, a target
// that parses, and no other user named in it than the login user. Logs why not.
std::optional<SSHTarget> resolveSSHTarget(const NodeSilentApprovalSettings &settings, const Logger &logger);
// Runs `ssh … -- user@host /usr/bin/true`; true when it exited with 0. A target the SSH rules
// refuse runs nothing.
QCoro::Task<bool> probeSSH(QString sshProgram, QString user, QString host, int port, std::chrono::milliseconds timeout);

} // namespace NodeSilentApproval

} // namespace vantrel
