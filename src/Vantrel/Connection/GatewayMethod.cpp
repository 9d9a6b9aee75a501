#include "Vantrel/Connection/GatewayMethod.h"

namespace vantrel {

QString rawValue(GatewayMethod method)
{
    switch (method) {
    case GatewayMethod::agent:
        return QStringLiteral("agent");
    case GatewayMethod::status:
        return QStringLiteral("status");
    case GatewayMethod::setHeartbeats:
        return QStringLiteral("set-heartbeats");
    case GatewayMethod::systemEvent:
        return QStringLiteral("system-event");
    case GatewayMethod::health:
        return QStringLiteral("health");
    case GatewayMethod::channelsStatus:
        return QStringLiteral("channels.status");
    case GatewayMethod::configGet:
        return QStringLiteral("config.get");
    case GatewayMethod::configSet:
        return QStringLiteral("config.set");
    case GatewayMethod::configPatch:
        return QStringLiteral("config.patch");
    case GatewayMethod::configSchema:
        return QStringLiteral("config.schema");
    case GatewayMethod::wizardStart:
        return QStringLiteral("wizard.start");
    case GatewayMethod::wizardNext:
        return QStringLiteral("wizard.next");
    case GatewayMethod::wizardCancel:
        return QStringLiteral("wizard.cancel");
    case GatewayMethod::wizardStatus:
        return QStringLiteral("wizard.status");
    case GatewayMethod::talkConfig:
        return QStringLiteral("talk.config");
    case GatewayMethod::talkMode:
        return QStringLiteral("talk.mode");
    case GatewayMethod::webLoginStart:
        return QStringLiteral("web.login.start");
    case GatewayMethod::webLoginWait:
        return QStringLiteral("web.login.wait");
    case GatewayMethod::channelsLogout:
        return QStringLiteral("channels.logout");
    case GatewayMethod::modelsList:
        return QStringLiteral("models.list");
    case GatewayMethod::chatHistory:
        return QStringLiteral("chat.history");
    case GatewayMethod::sessionsPreview:
        return QStringLiteral("sessions.preview");
    case GatewayMethod::chatSend:
        return QStringLiteral("chat.send");
    case GatewayMethod::chatAbort:
        return QStringLiteral("chat.abort");
    case GatewayMethod::skillsStatus:
        return QStringLiteral("skills.status");
    case GatewayMethod::skillsInstall:
        return QStringLiteral("skills.install");
    case GatewayMethod::skillsUpdate:
        return QStringLiteral("skills.update");
    case GatewayMethod::voicewakeGet:
        return QStringLiteral("voicewake.get");
    case GatewayMethod::voicewakeSet:
        return QStringLiteral("voicewake.set");
    case GatewayMethod::nodePairApprove:
        return QStringLiteral("node.pair.approve");
    case GatewayMethod::nodePairReject:
        return QStringLiteral("node.pair.reject");
    case GatewayMethod::devicePairList:
        return QStringLiteral("device.pair.list");
    case GatewayMethod::devicePairApprove:
        return QStringLiteral("device.pair.approve");
    case GatewayMethod::devicePairReject:
        return QStringLiteral("device.pair.reject");
    case GatewayMethod::execApprovalResolve:
        return QStringLiteral("exec.approval.resolve");
    case GatewayMethod::cronList:
        return QStringLiteral("cron.list");
    case GatewayMethod::cronRuns:
        return QStringLiteral("cron.runs");
    case GatewayMethod::cronRun:
        return QStringLiteral("cron.run");
    case GatewayMethod::cronRemove:
        return QStringLiteral("cron.remove");
    case GatewayMethod::cronUpdate:
        return QStringLiteral("cron.update");
    case GatewayMethod::cronAdd:
        return QStringLiteral("cron.add");
    case GatewayMethod::cronStatus:
        return QStringLiteral("cron.status");
    case GatewayMethod::syncChats:
        return QStringLiteral("sync.chats");
    case GatewayMethod::syncMessages:
        return QStringLiteral("sync.messages");
    case GatewayMethod::syncShare:
        return QStringLiteral("sync.share");
    }
    return QString();
}

const std::array<GatewayMethod, gatewayMethodCount> &allGatewayMethods()
{
    static const std::array<GatewayMethod, gatewayMethodCount> all {
        GatewayMethod::agent,
        GatewayMethod::status,
        GatewayMethod::setHeartbeats,
        GatewayMethod::systemEvent,
        GatewayMethod::health,
        GatewayMethod::channelsStatus,
        GatewayMethod::configGet,
        GatewayMethod::configSet,
        GatewayMethod::configPatch,
        GatewayMethod::configSchema,
        GatewayMethod::wizardStart,
        GatewayMethod::wizardNext,
        GatewayMethod::wizardCancel,
        GatewayMethod::wizardStatus,
        GatewayMethod::talkConfig,
        GatewayMethod::talkMode,
        GatewayMethod::webLoginStart,
        GatewayMethod::webLoginWait,
        GatewayMethod::channelsLogout,
        GatewayMethod::modelsList,
        GatewayMethod::chatHistory,
        GatewayMethod::sessionsPreview,
        GatewayMethod::chatSend,
        GatewayMethod::chatAbort,
        GatewayMethod::skillsStatus,
        GatewayMethod::skillsInstall,
        GatewayMethod::skillsUpdate,
        GatewayMethod::voicewakeGet,
        GatewayMethod::voicewakeSet,
        GatewayMethod::nodePairApprove,
        GatewayMethod::nodePairReject,
        GatewayMethod::devicePairList,
        GatewayMethod::devicePairApprove,
        GatewayMethod::devicePairReject,
        GatewayMethod::execApprovalResolve,
        GatewayMethod::cronList,
        GatewayMethod::cronRuns,
        GatewayMethod::cronRun,
        GatewayMethod::cronRemove,
        GatewayMethod::cronUpdate,
        GatewayMethod::cronAdd,
        GatewayMethod::cronStatus,
        GatewayMethod::syncChats,
        GatewayMethod::syncMessages,
        GatewayMethod::syncShare,
    };
    return all;
}

} // namespace vantrel
