#pragma once
// Every record of the gateway protocol, version 3. Records decode with Type::fromJson or
// decodeJson<Type>, which return std::nullopt and fill a DecodingError on failure; they
// encode with toJson or encodeJson.

#include "AgentRunRecords.h"
#include "AgentsRecords.h"
#include "ChannelsRecords.h"
#include "ChatRecords.h"
#include "ConfigRecords.h"
#include "CronRecords.h"
#include "DevicePairingRecords.h"
#include "GatewayFrames.h"
#include "HelloRecords.h"
#include "LogsExecApprovalRecords.h"
#include "ModelsSkillsRecords.h"
#include "NodeInvokeRecords.h"
#include "NodePairingRecords.h"
#include "PushSecretsRecords.h"
#include "SessionsRecords.h"
#include "TalkRecords.h"
#include "WizardHelpers.h"
#include "WizardRecords.h"
