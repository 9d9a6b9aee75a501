#include "VantrelKit/NodeCommands/CameraCommands.h"
#include "VantrelKit/NodeCommands/LocationCommands.h"
#include "VantrelKit/NodeCommands/ScreenCommands.h"

#include "VantrelIPC/IpcSchema.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>
#include <type_traits>

using namespace vantrel;
using vantrel::protocol::decodeJson;
using vantrel::protocol::encodeJson;
using vantrel::protocol::enumFromRaw;

namespace {

struct CodecCase
{
    const char *json;
    const char *encoded; // nullptr: decoding fails
};

template<typename Record> void checkCodec(const char *name, std::initializer_list<CodecCase> cases)
{
    for (const CodecCase &c : cases) {
        const std::optional<Record> record = decodeJson<Record>(QByteArray(c.json));
        if (!c.encoded) {
            EXPECT_FALSE(record) << name << ": " << c.json;
            continue;
        }
        ASSERT_TRUE(record) << name << ": " << c.json;
        EXPECT_EQ(QJsonDocument::fromJson(encodeJson(*record)), QJsonDocument::fromJson(QByteArray(c.encoded)))
            << name << ": " << c.json << " wrote " << encodeJson(*record).constData();
    }
}

} // namespace

TEST(CaptureCommands, OneFacingTypeForTheVocabularyAndTheAppSchema)
{
    static_assert(std::is_same_v<CameraFacing, VantrelCameraFacing>);
    EXPECT_EQ(enumFromRaw<VantrelCameraFacing>(QStringLiteral("front")), VantrelCameraFacing::front);
    EXPECT_EQ(enumFromRaw<VantrelCameraFacing>(QStringLiteral("back")), VantrelCameraFacing::back);
    EXPECT_EQ(enumFromRaw<VantrelCameraFacing>(QStringLiteral("Front")), std::nullopt);
}

TEST(CaptureCommands, CameraParametersDecodeStrictly)
{
    checkCodec<VantrelCameraSnapParams>("snap",
        {
            { "{}", "{}" },
            { R"({"quality":0.5})", R"({"quality":0.5})" },
            { R"({"quality":1})", R"({"quality":1.0})" },
            { R"({"format":"jpg"})", R"({"format":"jpg"})" },
            { R"({"format":"jpeg","facing":null})", R"({"format":"jpeg"})" },
            { R"({"facing":"back","maxWidth":800,"deviceId":"cam0","delayMs":5,"x":1})",
                R"({"facing":"back","maxWidth":800,"deviceId":"cam0","delayMs":5})" },
            { R"({"format":"png"})", nullptr },
            { R"({"facing":"left"})", nullptr },
            { R"({"facing":"FRONT"})", nullptr },
            { R"({"maxWidth":"800"})", nullptr },
            { R"({"delayMs":1.5})", nullptr },
            { R"({"deviceId":7})", nullptr },
        });
    checkCodec<VantrelCameraClipParams>("clip",
        {
            { "{}", "{}" },
            { R"({"format":"mp4","includeAudio":false,"durationMs":100})",
                R"({"format":"mp4","includeAudio":false,"durationMs":100})" },
            { R"({"format":"mov"})", nullptr },
            { R"({"includeAudio":"yes"})", nullptr },
        });
}

TEST(CaptureCommands, ScreenAndLocationParametersDecodeStrictly)
{
    checkCodec<VantrelScreenRecordParams>("screen",
        {
            { "{}", "{}" },
            { R"({"fps":12.5})", R"({"fps":12.5})" },
            { R"({"screenIndex":1,"durationMs":null,"format":"MP4","includeAudio":true})",
                R"({"screenIndex":1,"format":"MP4","includeAudio":true})" },
            { R"({"durationMs":"100"})", nullptr },
            { R"({"screenIndex":0.5})", nullptr },
            { R"({"includeAudio":1})", nullptr },
        });
    checkCodec<VantrelLocationGetParams>("location",
        {
            { "{}", "{}" },
            { R"({"timeoutMs":-5,"maxAgeMs":60000,"desiredAccuracy":"coarse"})",
                R"({"timeoutMs":-5,"maxAgeMs":60000,"desiredAccuracy":"coarse"})" },
            { R"({"desiredAccuracy":"best"})", nullptr },
            { R"({"desiredAccuracy":"Precise"})", nullptr },
        });
    checkCodec<VantrelLocationPayload>("payload",
        {
            { R"({"lat":1.5,"lon":2,"accuracyMeters":10,"timestamp":"2025-01-02T03:04:05Z","isPrecise":true})",
                R"({"lat":1.5,"lon":2.0,"accuracyMeters":10.0,"timestamp":"2025-01-02T03:04:05Z","isPrecise":true})" },
            { R"({"lat":1.5,"lon":2,"accuracyMeters":10,"timestamp":"t"})", nullptr },
            { R"({"lat":null,"lon":2,"accuracyMeters":10,"timestamp":"t","isPrecise":false})", nullptr },
        });
    EXPECT_EQ(enumFromRaw<VantrelLocationMode>(QStringLiteral("Always")), std::nullopt);
    EXPECT_EQ(VantrelLocationModeList::allCases[0], VantrelLocationMode::off);
    EXPECT_EQ(VantrelLocationModeList::allCases[1], VantrelLocationMode::whileUsing);
    EXPECT_EQ(VantrelLocationModeList::allCases[2], VantrelLocationMode::always);
}

TEST(CaptureRateLimits, DurationAndFrameRateClamps)
{
    using namespace CaptureRateLimits;
    const struct
    {
        std::optional<qint64> in;
        qint64 out;
    } durations[] = { { std::nullopt, 10000 }, { 100, 250 }, { 0, 250 }, { -3, 250 }, { 250, 250 }, { 60000, 60000 },
        { 600000, 60000 } };
    for (const auto &d : durations)
        EXPECT_EQ(clampDurationMs(d.in, 10000, 250, 60000), d.out) << d.in.value_or(-999);
    EXPECT_EQ(clampDurationMs(std::nullopt, 5, 10, 3), 3); // minimum above maximum
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        std::optional<double> in;
        double out;
    } rates[]
        = { { std::nullopt, 10 }, { inf, 10 }, { nan, 10 }, { 0.5, 1 }, { -4, 1 }, { 120, 60 }, { 29.97, 29.97 } };
    for (const auto &r : rates)
        EXPECT_DOUBLE_EQ(clampFps(r.in, 10, 1, 60), r.out) << r.in.value_or(-999);
    EXPECT_EQ(clampFps(std::nullopt, inf, 1, 60), inf);
}
