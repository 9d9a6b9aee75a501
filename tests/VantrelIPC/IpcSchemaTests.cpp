#include "VantrelIPC/IpcSchema.h"

#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::DecodingError;

namespace {

std::optional<Request> read(const char *json, DecodingError *error = nullptr)
{
    return Request::fromJsonBytes(QByteArray(json), error);
}

QByteArray write(const Request &request)
{
    return protocol::Json::serialize(request.toJson()).value_or(QByteArray());
}

} // namespace

TEST(Capability, AllCasesInOrderWithExactRawValues)
{
    ASSERT_EQ(CapabilityList::allCases.size(), 8u);
    EXPECT_EQ(CapabilityList::allCases.front(), Capability::appleScript);
    EXPECT_EQ(CapabilityList::allCases.back(), Capability::location);
    const char *raw[] = { "appleScript", "notifications", "accessibility", "screenRecording", "microphone",
        "speechRecognition", "camera", "location" };
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(protocol::rawValue(CapabilityList::allCases[i]), QString::fromUtf8(raw[i]));
        EXPECT_EQ(protocol::enumFromRaw<Capability>(QString::fromUtf8(raw[i])), CapabilityList::allCases[i]);
    }
    for (const char *wrong : { "AppleScript", "apple_script", "screen_recording", "Location", "" })
        EXPECT_FALSE(protocol::enumFromRaw<Capability>(QString::fromUtf8(wrong))) << wrong;
}

TEST(IpcEnums, RawValuesRoundTrip)
{
    EXPECT_EQ(protocol::rawValue(NotificationDelivery::autoDelivery), QStringLiteral("auto"));
    EXPECT_EQ(protocol::enumFromRaw<NotificationDelivery>(QStringLiteral("auto")), NotificationDelivery::autoDelivery);
    EXPECT_EQ(protocol::rawValue(NotificationPriority::timeSensitive), QStringLiteral("timeSensitive"));
    EXPECT_EQ(protocol::rawValue(CanvasShowStatus::notFound), QStringLiteral("notFound"));
    EXPECT_EQ(protocol::rawValue(CanvasA2UICommand::pushJSONL), QStringLiteral("pushJSONL"));
    EXPECT_EQ(protocol::enumFromRaw<CameraFacing>(QStringLiteral("Front")), std::nullopt);
}

// Every kind written and read back, with the exact JSON it writes.
TEST(IpcRequest, EveryKindRoundTripsWithItsKeys)
{
    Request::RunShell shell;
    shell.command = { QStringLiteral("ls"), QStringLiteral("-l") };
    shell.env = std::map<QString, QString> { { QStringLiteral("A"), QStringLiteral("1") } };
    shell.timeoutSec = 2.5;
    shell.needsScreenRecording = true;
    Request::CanvasPresent present { QStringLiteral("main"), QStringLiteral("index.html"),
        CanvasPlacement { 1, 2, std::nullopt, 4 } };
    Request::CameraClip clip;
    clip.includeAudio = false;
    clip.durationMs = 1500;
    struct Row
    {
        Request request;
        const char *json;
    };
    const std::vector<Row> rows = {
        { { Request::Notify { QStringLiteral("T"), QStringLiteral("B"), std::nullopt, NotificationPriority::active,
              NotificationDelivery::autoDelivery } },
            R"({"body":"B","delivery":"auto","priority":"active","title":"T","type":"notify"})" },
        { { Request::EnsurePermissions { { Capability::camera, Capability::location }, true } },
            R"({"caps":["camera","location"],"interactive":true,"type":"ensurePermissions"})" },
        { { shell },
            R"({"command":["ls","-l"],"env":{"A":"1"},"needsScreenRecording":true,"timeoutSec":2.5,"type":"runShell"})" },
        { { Request::Status {} }, R"({"type":"status"})" },
        { { Request::Agent { QStringLiteral("hi"), std::nullopt, std::nullopt, false, std::nullopt } },
            R"({"deliver":false,"message":"hi","type":"agent"})" },
        { { Request::RpcStatus {} }, R"({"type":"rpcStatus"})" },
        { { present },
            R"({"path":"index.html","placement":{"height":4.0,"x":1.0,"y":2.0},"session":"main","type":"canvasPresent"})" },
        { { Request::CanvasHide { QStringLiteral("s") } }, R"({"session":"s","type":"canvasHide"})" },
        { { Request::CanvasEval { QStringLiteral("s"), QStringLiteral("1+1") } },
            R"({"javaScript":"1+1","session":"s","type":"canvasEval"})" },
        { { Request::CanvasSnapshot { QStringLiteral("s"), std::nullopt } },
            R"({"session":"s","type":"canvasSnapshot"})" },
        { { Request::CanvasA2UI { QStringLiteral("s"), CanvasA2UICommand::reset, std::nullopt } },
            R"({"canvasA2UICommand":"reset","session":"s","type":"canvasA2UI"})" },
        { { Request::NodeList {} }, R"({"type":"nodeList"})" },
        { { Request::NodeDescribe { QStringLiteral("n1") } }, R"({"nodeId":"n1","type":"nodeDescribe"})" },
        { { Request::NodeInvoke { QStringLiteral("n1"), QStringLiteral("camera.snap"), QStringLiteral("{}") } },
            R"({"nodeCommand":"camera.snap","nodeId":"n1","paramsJSON":"{}","type":"nodeInvoke"})" },
        { { Request::CameraSnap { CameraFacing::back, 800, 0.5, std::nullopt } },
            R"({"facing":"back","maxWidth":800,"quality":0.5,"type":"cameraSnap"})" },
        { { clip }, R"({"durationMs":1500,"includeAudio":false,"type":"cameraClip"})" },
        { { Request::ScreenRecord {} }, R"({"includeAudio":true,"type":"screenRecord"})" },
    };
    ASSERT_EQ(rows.size(), size_t(std::variant_size_v<Request::Value>));
    for (const Row &row : rows) {
        EXPECT_EQ(write(row.request).toStdString(), std::string(row.json));
        DecodingError error;
        const auto back = read(row.json, &error);
        ASSERT_TRUE(back) << row.json << ": " << error.description().toStdString();
        EXPECT_EQ(*back, row.request) << row.json;
    }
}

// What reads, and what is refused with the key where it failed.
TEST(IpcRequest, ReadingRulesAndRefusals)
{
    struct Row
    {
        const char *json;
        bool reads;
        const char *errorPath; // for refusals
    };
    const std::vector<Row> rows = {
        { R"({"caps":["camera"]})", false, "type" },
        { R"({"type":"Status"})", false, "type" },
        { R"({"type":7})", false, "type" },
        { R"([1,2])", false, "" },
        { R"({"type":"status","anything":1,"title":"x"})", true, "" },
        { R"({"type":"ensurePermissions","caps":["camera"]})", false, "interactive" },
        { R"({"type":"ensurePermissions","caps":["camera","Camera"],"interactive":true})", false, "caps[1]" },
        { R"({"type":"canvasA2UI","session":"s","command":"reset"})", false, "canvasA2UICommand" },
        { R"({"type":"nodeInvoke","nodeId":"n","command":"x"})", false, "nodeCommand" },
        { R"({"type":"notify","title":"t","body":"b","priority":"urgent"})", false, "priority" },
        { R"({"type":"notify","title":"t","body":"b","priority":null})", true, "" },
        { R"({"type":"notify","title":null,"body":"b"})", false, "title" },
        { R"({"type":"notify","title":"t","body":"b","sound":5})", false, "sound" },
        { R"({"type":"runShell","command":"ls","needsScreenRecording":false})", false, "command" },
        { R"({"type":"cameraSnap","maxWidth":"big"})", false, "maxWidth" },
        { R"({"type":"canvasPresent","session":"s","placement":[]})", false, "placement" },
        { "{\"type\":", false, "" },
    };
    for (const Row &row : rows) {
        DecodingError error;
        const auto request = read(row.json, &error);
        EXPECT_EQ(request.has_value(), row.reads) << row.json;
        if (!row.reads) {
            EXPECT_EQ(error.path, QString::fromUtf8(row.errorPath)) << row.json;
        }
    }
}

TEST(IpcRequest, IncludeAudioIsTrueWhenUnreadable)
{
    const auto clip = read(R"({"type":"cameraClip"})");
    ASSERT_TRUE(clip);
    const auto &c = std::get<Request::CameraClip>(clip->value);
    EXPECT_TRUE(c.includeAudio);
    EXPECT_FALSE(c.facing);
    EXPECT_FALSE(c.durationMs);
    EXPECT_FALSE(c.outPath);
    for (const char *json :
        { R"({"type":"screenRecord","includeAudio":"no"})", R"({"type":"screenRecord","includeAudio":null})" }) {
        const auto record = read(json);
        ASSERT_TRUE(record) << json;
        EXPECT_TRUE(std::get<Request::ScreenRecord>(record->value).includeAudio) << json;
    }
    const auto off = read(R"({"type":"screenRecord","includeAudio":false,"fps":30})");
    ASSERT_TRUE(off);
    EXPECT_FALSE(std::get<Request::ScreenRecord>(off->value).includeAudio);
}

TEST(IpcRequest, PlacementEmptyObjectAndNull)
{
    const auto empty = read(R"({"type":"canvasPresent","session":"s","placement":{}})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::get<Request::CanvasPresent>(empty->value).placement, CanvasPlacement {});
    const auto none = read(R"({"type":"canvasPresent","session":"s","placement":null})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(std::get<Request::CanvasPresent>(none->value).placement);
}

TEST(IpcRecords, ShowResultAndResponse)
{
    EXPECT_FALSE(CanvasShowResult::fromJson(*protocol::Json::parse(R"({"directory":"/d"})")));
    const auto result = CanvasShowResult::fromJson(*protocol::Json::parse(R"({"directory":"/d","status":"welcome"})"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, CanvasShowStatus::welcome);

    const Response response { true, std::nullopt, QByteArray("\x00\xffok", 4) };
    const QByteArray json = protocol::encodeJson(response);
    EXPECT_EQ(json, QByteArray(R"({"ok":true,"payload":"AP9vaw=="})"));
    EXPECT_EQ(protocol::decodeJson<Response>(json), response);
    EXPECT_FALSE(protocol::decodeJson<Response>(QByteArray(R"({"ok":true,"payload":"@@"})")));
    EXPECT_FALSE(protocol::decodeJson<Response>(QByteArray(R"({"message":"x"})")));
    EXPECT_EQ(protocol::encodeJson(Response { false, QStringLiteral("no"), std::nullopt }),
        QByteArray(R"({"message":"no","ok":false})"));
}

TEST(IpcControlSocket, PathUnderHomeComputedOnce)
{
    EXPECT_EQ(controlSocketPath(QStringLiteral("/Users/example")),
        QStringLiteral("/Users/example/Library/Application Support/Vantrel/control.sock"));
    EXPECT_EQ(&controlSocketPath(), &controlSocketPath());
    EXPECT_TRUE(controlSocketPath().endsWith(QStringLiteral("/Library/Application Support/Vantrel/control.sock")));
}
