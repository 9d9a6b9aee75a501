#pragma once
// The user-default keys of the application state, in one place.

#include <QString>

namespace vantrel::AppDefaultsKeys {

inline const QString onboardingSeen = QStringLiteral("vantrel.onboardingSeen");
inline const QString pauseEnabled = QStringLiteral("vantrel.pauseEnabled");
inline const QString debugPaneEnabled = QStringLiteral("vantrel.debugPaneEnabled");
inline const QString plinderEnabled = QStringLiteral("vantrel.plinderEnabled");
inline const QString plinderTriggers = QStringLiteral("vantrel.plinderTriggers");
inline const QString voiceWakeTriggerChime = QStringLiteral("vantrel.voiceWakeTriggerChime");
inline const QString voiceWakeSendChime = QStringLiteral("vantrel.voiceWakeSendChime");
inline const QString iconAnimationsEnabled = QStringLiteral("vantrel.iconAnimationsEnabled");
inline const QString showDockIcon = QStringLiteral("vantrel.showDockIcon");
inline const QString voiceWakeMicID = QStringLiteral("vantrel.voiceWakeMicID");
inline const QString voiceWakeMicName = QStringLiteral("vantrel.voiceWakeMicName");
inline const QString voiceWakeLocaleID = QStringLiteral("vantrel.voiceWakeLocaleID");
inline const QString voiceWakeAdditionalLocaleIDs = QStringLiteral("vantrel.voiceWakeAdditionalLocaleIDs");
inline const QString voicePushToTalkEnabled = QStringLiteral("vantrel.voicePushToTalkEnabled");
inline const QString talkEnabled = QStringLiteral("vantrel.talkEnabled");
inline const QString heartbeatsEnabled = QStringLiteral("vantrel.heartbeatsEnabled");
inline const QString iconOverride = QStringLiteral("vantrel.iconOverride");
inline const QString connectionMode = QStringLiteral("vantrel.connectionMode");
inline const QString canvasEnabled = QStringLiteral("vantrel.canvasEnabled");
inline const QString cameraEnabled = QStringLiteral("vantrel.cameraEnabled");
inline const QString locationMode = QStringLiteral("vantrel.locationMode");
inline const QString locationPreciseEnabled = QStringLiteral("vantrel.locationPreciseEnabled");
inline const QString automationBridgeEnabled = QStringLiteral("vantrel.automationBridgeEnabled");
inline const QString remoteTarget = QStringLiteral("vantrel.remoteTarget");
inline const QString remoteIdentity = QStringLiteral("vantrel.remoteIdentity");
inline const QString remoteProjectRoot = QStringLiteral("vantrel.remoteProjectRoot");
inline const QString remoteCliPath = QStringLiteral("vantrel.remoteCliPath");

// Owned outside the application state.
inline const QString nixMode = QStringLiteral("vantrel.nixMode");
inline const QString gatewayPort = QStringLiteral("gatewayPort");
// The hosted gateway's endpoint and shared token (deployment settings, never shown or logged).
inline const QString hostedGatewayUrl = QStringLiteral("vantrel.hostedGateway.url");
inline const QString hostedGatewayToken = QStringLiteral("vantrel.hostedGateway.token");

} // namespace vantrel::AppDefaultsKeys
