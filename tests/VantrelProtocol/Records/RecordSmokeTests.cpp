// Every record decodes from a minimal valid object (its required keys only), writes that
// object back unchanged, and fails without any one of its required keys.

#include "VantrelProtocol/GatewayModels.h"

#include <gtest/gtest.h>

using namespace vantrel::protocol;

namespace {

// A record without one of its required keys fails for that key.
template<typename R, typename M>
void expectRequired(const AnyCodable::Object &object, const FieldDescriptor<R, M> &field)
{
    if constexpr (!coding::IsOptional<M>::value) {
        auto reduced = object;
        ASSERT_EQ(reduced.erase(QString::fromUtf8(field.key)), 1u) << "fixture lacks " << field.key;
        DecodingError missing;
        EXPECT_FALSE(R::fromJson(AnyCodable(reduced), &missing)) << "without " << field.key;
        EXPECT_EQ(missing.kind, DecodingError::Kind::KeyNotFound) << field.key;
    }
}

template<typename T> void checkRecord(const char *name, const char *minimal)
{
    SCOPED_TRACE(name);
    const auto object = Json::parse(QByteArrayView(minimal));
    ASSERT_TRUE(object && object->isObject()) << "bad fixture";
    DecodingError error;
    const auto record = T::fromJson(*object, &error);
    ASSERT_TRUE(record) << error.description().toStdString();
    EXPECT_EQ(record->toJson(), *object) << encodeJson(*record).toStdString();
    std::apply([&](const auto &...field) { (expectRequired(object->asObject(), field), ...); }, T::codingFields());
}

#define RECORD(T, json) checkRecord<T>(#T, json)

} // namespace

TEST(ProtocolRecords, MinimalObjectsRoundTrip)
{
    // Push test and secrets
    RECORD(PushTestParams, R"({"nodeId":"n"})");
    RECORD(
        PushTestResult, R"({"ok":true,"status":200,"tokenSuffix":"ab","topic":"t","environment":"e","transport":"x"})");
    RECORD(SecretsReloadParams, "{}");
    RECORD(SecretsResolveParams, R"({"commandName":"c","targetIds":[]})");
    RECORD(SecretsResolveAssignment, R"({"pathSegments":["a"],"value":null})");
    RECORD(SecretsResolveResult, "{}");
    // Agent runs
    RECORD(AgentEvent, R"({"runId":"r","seq":1,"stream":"job","ts":2,"data":{}})");
    RECORD(SendParams, R"({"to":"x","idempotencyKey":"k"})");
    RECORD(PollParams, R"({"to":"x","question":"q","options":[],"idempotencyKey":"k"})");
    RECORD(AgentParams, R"({"message":"m","idempotencyKey":"k"})");
    RECORD(AgentIdentityParams, "{}");
    RECORD(AgentIdentityResult, R"({"agentId":"a"})");
    RECORD(AgentWaitParams, R"({"runId":"r"})");
    RECORD(WakeParams, R"({"mode":null,"text":"t"})");
    // Node pairing
    RECORD(NodePairRequestParams, R"({"nodeId":"n"})");
    RECORD(NodePairListParams, "{}");
    RECORD(NodePairApproveParams, R"({"requestId":"r"})");
    RECORD(NodePairRejectParams, R"({"requestId":"r"})");
    RECORD(NodePairVerifyParams, R"({"nodeId":"n","token":"t"})");
    RECORD(NodeRenameParams, R"({"nodeId":"n","displayName":"d"})");
    RECORD(NodeListParams, "{}");
    RECORD(NodeDescribeParams, R"({"nodeId":"n"})");
    // Node invoke and pending queue
    RECORD(NodePendingAckParams, R"({"ids":[]})");
    RECORD(NodeInvokeParams, R"({"nodeId":"n","command":"canvas.present","idempotencyKey":"k"})");
    RECORD(NodeInvokeResultParams, R"({"id":"i","nodeId":"n","ok":false})");
    RECORD(NodeEventParams, R"({"event":"e"})");
    RECORD(NodePendingDrainParams, "{}");
    RECORD(NodePendingDrainResult, R"({"nodeId":"n","revision":1,"items":[],"hasMore":false})");
    RECORD(NodePendingEnqueueParams, R"({"nodeId":"n","type":"t"})");
    RECORD(NodePendingEnqueueResult, R"({"nodeId":"n","revision":1,"queued":{},"wakeTriggered":true})");
    RECORD(NodeInvokeRequestEvent, R"({"id":"i","nodeId":"n","command":"c"})");
    // Sessions
    RECORD(SessionsListParams, "{}");
    RECORD(SessionsPreviewParams, R"({"keys":[]})");
    RECORD(SessionsResolveParams, "{}");
    RECORD(SessionsPatchParams, R"({"key":"k"})");
    RECORD(SessionsResetParams, R"({"key":"k"})");
    RECORD(SessionsDeleteParams, R"({"key":"k"})");
    RECORD(SessionsCompactParams, R"({"key":"k"})");
    RECORD(SessionsUsageParams, "{}");
    // Configuration
    RECORD(ConfigGetParams, "{}");
    RECORD(ConfigSetParams, R"({"raw":"{}"})");
    RECORD(ConfigApplyParams, R"({"raw":"{}"})");
    RECORD(ConfigPatchParams, R"({"raw":"{}"})");
    RECORD(ConfigSchemaParams, "{}");
    RECORD(ConfigSchemaLookupParams, R"({"path":"a.b"})");
    RECORD(ConfigSchemaResponse, R"({"schema":{},"uiHints":{},"version":"1","generatedAt":"now"})");
    RECORD(ConfigSchemaLookupResult, R"({"path":"a","schema":true,"children":[]})");
    // Setup wizard
    RECORD(WizardStartParams, "{}");
    RECORD(WizardNextParams, R"({"sessionId":"s"})");
    RECORD(WizardCancelParams, R"({"sessionId":"s"})");
    RECORD(WizardStatusParams, R"({"sessionId":"s"})");
    RECORD(WizardStep, R"({"id":"s","type":"note"})");
    RECORD(WizardNextResult, R"({"done":false})");
    RECORD(WizardStartResult, R"({"sessionId":"s","done":false})");
    RECORD(WizardStatusResult, R"({"status":"running"})");
    // Channels
    RECORD(ChannelsStatusParams, "{}");
    RECORD(ChannelsStatusResult, R"({"ts":1,"channelOrder":[],"channelLabels":{},"channels":{},
        "channelAccounts":{},"channelDefaultAccountId":{}})");
    RECORD(ChannelsLogoutParams, R"({"channel":"whatsapp"})");
    RECORD(WebLoginStartParams, "{}");
    RECORD(WebLoginWaitParams, "{}");
    // Agents and their files
    RECORD(AgentSummary, R"({"id":"a"})");
    RECORD(AgentsCreateParams, R"({"name":"n","workspace":"w"})");
    RECORD(AgentsCreateResult, R"({"ok":true,"agentId":"a","name":"n","workspace":"w"})");
    RECORD(AgentsUpdateParams, R"({"agentId":"a"})");
    RECORD(AgentsUpdateResult, R"({"ok":true,"agentId":"a"})");
    RECORD(AgentsDeleteParams, R"({"agentId":"a"})");
    RECORD(AgentsDeleteResult, R"({"ok":true,"agentId":"a","removedBindings":0})");
    RECORD(AgentsFileEntry, R"({"name":"n","path":"p","missing":true})");
    RECORD(AgentsFilesListParams, R"({"agentId":"a"})");
    RECORD(AgentsFilesListResult, R"({"agentId":"a","workspace":"w","files":[]})");
    RECORD(AgentsFilesGetParams, R"({"agentId":"a","name":"n"})");
    RECORD(AgentsFilesGetResult, R"({"agentId":"a","workspace":"w","file":{"name":"n","path":"p","missing":false}})");
    RECORD(AgentsFilesSetParams, R"({"agentId":"a","name":"n","content":""})");
    RECORD(AgentsFilesSetResult,
        R"({"ok":true,"agentId":"a","workspace":"w","file":{"name":"n","path":"p","missing":false}})");
    RECORD(AgentsListParams, "{}");
    RECORD(AgentsListResult, R"({"defaultId":"d","mainKey":"main","scope":null,"agents":[]})");
    // Models, skills and tools
    RECORD(ModelChoice, R"({"id":"m","name":"M","provider":"p"})");
    RECORD(ModelsListParams, "{}");
    RECORD(ModelsListResult, R"({"models":[]})");
    RECORD(SkillsStatusParams, "{}");
    RECORD(ToolsCatalogParams, "{}");
    RECORD(ToolCatalogProfile, R"({"id":1,"label":"l"})");
    RECORD(ToolCatalogEntry, R"({"id":"t","label":"l","description":"d","source":"core","defaultProfiles":[]})");
    RECORD(ToolCatalogGroup, R"({"id":"g","label":"l","source":"core","tools":[]})");
    RECORD(ToolsCatalogResult, R"({"agentId":"a","profiles":[],"groups":[]})");
    RECORD(SkillsBinsParams, "{}");
    RECORD(SkillsBinsResult, R"({"bins":[]})");
    RECORD(SkillsInstallParams, R"({"name":"n","installId":"i"})");
    RECORD(SkillsUpdateParams, R"({"skillKey":"k"})");
    // Talk
    RECORD(TalkModeParams, R"({"enabled":false})");
    RECORD(TalkConfigParams, "{}");
    RECORD(TalkConfigResult, R"({"config":{}})");
    // Scheduled tasks
    RECORD(CronJob, R"({"id":"j","name":"n","enabled":true,"createdAtMs":1,"updatedAtMs":2,"schedule":null,
        "sessionTarget":"main","wakeMode":"now","payload":{},"state":{}})");
    RECORD(CronListParams, "{}");
    RECORD(CronStatusParams, "{}");
    RECORD(CronAddParams, R"({"name":"n","schedule":{},"sessionTarget":"main","wakeMode":"now","payload":{}})");
    RECORD(CronRunsParams, "{}");
    RECORD(CronRunLogEntry, R"({"ts":1,"jobId":"j","action":"run"})");
    // Logs and exec approvals
    RECORD(LogsTailParams, "{}");
    RECORD(LogsTailResult, R"({"file":"f","cursor":0,"size":0,"lines":[]})");
    RECORD(ExecApprovalsGetParams, "{}");
    RECORD(ExecApprovalsSetParams, R"({"file":{}})");
    RECORD(ExecApprovalsNodeGetParams, R"({"nodeId":"n"})");
    RECORD(ExecApprovalsNodeSetParams, R"({"nodeId":"n","file":{}})");
    RECORD(ExecApprovalsSnapshot, R"({"path":"p","exists":false,"hash":"h","file":{}})");
    RECORD(ExecApprovalRequestParams, "{}");
    RECORD(ExecApprovalResolveParams, R"({"id":"i","decision":"deny"})");
    // Chat and update
    RECORD(ChatHistoryParams, R"({"sessionKey":"main"})");
    RECORD(ChatSendParams, R"({"sessionKey":"main","message":"hi","idempotencyKey":"k"})");
    RECORD(ChatAbortParams, R"({"sessionKey":"main"})");
    RECORD(ChatInjectParams, R"({"sessionKey":"main","message":"hi"})");
    RECORD(ChatEvent, R"({"runId":"r","sessionKey":"main","seq":1,"state":"delta"})");
    RECORD(UpdateRunParams, "{}");
    // Device pairing and tokens
    RECORD(DevicePairListParams, "{}");
    RECORD(DevicePairApproveParams, R"({"requestId":"r"})");
    RECORD(DevicePairRejectParams, R"({"requestId":"r"})");
    RECORD(DevicePairRemoveParams, R"({"deviceId":"d"})");
    RECORD(DeviceTokenRotateParams, R"({"deviceId":"d","role":"node"})");
    RECORD(DeviceTokenRevokeParams, R"({"deviceId":"d","role":"node"})");
    RECORD(DevicePairRequestedEvent, R"({"requestId":"r","deviceId":"d","publicKey":"k","ts":1})");
    RECORD(DevicePairResolvedEvent, R"({"requestId":"r","deviceId":"d","decision":"approved","ts":1})");
}

TEST(ProtocolRecords, FreeValuesKeepTheirKindAndNullStaysDistinct)
{
    // A patch writes a null setting (clears it on the gateway); reading it back gives absent.
    SessionsPatchParams patch;
    patch.key = QStringLiteral("main");
    patch.thinkinglevel = AnyCodable();
    patch.spawndepth = AnyCodable(2);
    patch.fastmode = AnyCodable("on");
    EXPECT_EQ(encodeJson(patch), QByteArray(R"({"fastMode":"on","key":"main","spawnDepth":2,"thinkingLevel":null})"));
    const auto back = decodeJson<SessionsPatchParams>(encodeJson(patch));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->thinkinglevel);
    EXPECT_EQ(back->spawndepth, AnyCodable(2));

    // Arrays of objects reject other elements; JSON-value members accept anything.
    EXPECT_FALSE(decodeJson<ConfigSchemaLookupResult>(R"({"path":"a","schema":1,"children":[{},1]})"));
    EXPECT_TRUE(decodeJson<CronAddParams>(
        R"({"name":"n","agentId":7,"schedule":1,"sessionTarget":[],"wakeMode":null,"payload":"p"})"));
    EXPECT_FALSE(decodeJson<CronJob>(R"({"id":"j","agentId":7,"name":"n","enabled":true,"createdAtMs":1,
        "updatedAtMs":2,"schedule":1,"sessionTarget":1,"wakeMode":1,"payload":1,"state":{}})"));
}
