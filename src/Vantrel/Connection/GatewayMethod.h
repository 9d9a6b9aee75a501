#pragma once
// The gateway methods the application names through the gateway connection. Methods outside
// this list are sent as plain text.

#include <QString>

#include <array>

namespace vantrel {

enum class GatewayMethod {
    agent,
    status,
    setHeartbeats,
    systemEvent,
    health,
    channelsStatus,
    configGet,
    configSet,
    configPatch,
    configSchema,
    wizardStart,
    wizardNext,
    wizardCancel,
    wizardStatus,
    talkConfig,
    talkMode,
    webLoginStart,
    webLoginWait,
    channelsLogout,
    modelsList,
    chatHistory,
    sessionsPreview,
    chatSend,
    chatAbort,
    skillsStatus,
    skillsInstall,
    skillsUpdate,
    voicewakeGet,
    voicewakeSet,
    nodePairApprove,
    nodePairReject,
    devicePairList,
    devicePairApprove,
    devicePairReject,
    execApprovalResolve,
    cronList,
    cronRuns,
    cronRun,
    cronRemove,
    cronUpdate,
    cronAdd,
    cronStatus,
    syncChats,
    syncMessages,
    syncShare,
};

// The exact method text sent in a request frame.
QString rawValue(GatewayMethod method);

inline constexpr std::size_t gatewayMethodCount = 45;
const std::array<GatewayMethod, gatewayMethodCount> &allGatewayMethods();

} // namespace vantrel
