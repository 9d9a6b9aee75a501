#pragma once
// The system family: run a program, find executables, post a notification, read or replace
// the command-execution approval policy. The records follow the node record rules
// (VantrelProtocol/RecordCoding.h). The results and the approvals parameters are the app's
// own (they carry the approvals file), beside its handlers.

#include "VantrelIPC/VantrelNotificationKinds.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace vantrel {

enum class VantrelSystemCommand { run, runPrepare, which, notify, execApprovalsGet, execApprovalsSet };

struct VantrelSystemRunParams
{
    QList<QString> command;
    std::optional<QString> rawCommand;
    std::optional<QString> cwd;
    std::optional<std::map<QString, QString>> env;
    std::optional<qint64> timeoutMs;
    std::optional<bool> needsScreenRecording;
    std::optional<QString> agentId;
    std::optional<QString> sessionKey;
    std::optional<bool> approved;
    std::optional<QString> approvalDecision;
    friend bool operator==(const VantrelSystemRunParams &, const VantrelSystemRunParams &) = default;
    VANTREL_RECORD(VantrelSystemRunParams, VANTREL_FIELD("command", command), VANTREL_FIELD("rawCommand", rawCommand),
        VANTREL_FIELD("cwd", cwd), VANTREL_FIELD("env", env), VANTREL_FIELD("timeoutMs", timeoutMs),
        VANTREL_FIELD("needsScreenRecording", needsScreenRecording), VANTREL_FIELD("agentId", agentId),
        VANTREL_FIELD("sessionKey", sessionKey), VANTREL_FIELD("approved", approved),
        VANTREL_FIELD("approvalDecision", approvalDecision))
};

struct VantrelSystemWhichParams
{
    QList<QString> bins;
    friend bool operator==(const VantrelSystemWhichParams &, const VantrelSystemWhichParams &) = default;
    VANTREL_RECORD(VantrelSystemWhichParams, VANTREL_FIELD("bins", bins))
};

struct VantrelSystemNotifyParams
{
    QString title;
    QString body;
    std::optional<QString> sound;
    std::optional<VantrelNotificationPriority> priority;
    std::optional<VantrelNotificationDelivery> delivery;
    friend bool operator==(const VantrelSystemNotifyParams &, const VantrelSystemNotifyParams &) = default;
    VANTREL_RECORD(VantrelSystemNotifyParams, VANTREL_FIELD("title", title), VANTREL_FIELD("body", body),
        VANTREL_FIELD("sound", sound), VANTREL_FIELD("priority", priority), VANTREL_FIELD("delivery", delivery))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelSystemCommand, { vantrel::VantrelSystemCommand::run, "system.run" },
    { vantrel::VantrelSystemCommand::runPrepare, "system.run.prepare" },
    { vantrel::VantrelSystemCommand::which, "system.which" },
    { vantrel::VantrelSystemCommand::notify, "system.notify" },
    { vantrel::VantrelSystemCommand::execApprovalsGet, "system.execApprovals.get" },
    { vantrel::VantrelSystemCommand::execApprovalsSet, "system.execApprovals.set" })
