// "screen.record": the parameter rules with a scripted recorder, the failure road with a real
// child standing in for ffmpeg, and a real recording with ffmpeg under a virtual X server.

#include "Vantrel/NodeMode/CaptureFiles.h"
#include "Vantrel/NodeMode/ScreenRecordService.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace vantrel {
namespace {

using test::runTask;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Scripted: records what it was asked and writes a few bytes; the real recorder is tested
// under X below.
class ScriptedRecorder final : public ScreenRecorder
{
public:
    QList<ScreenRecorderJob> jobs;
    QByteArray writes = "movie";
    QString failWith;
    QCoro::Task<bool> record(ScreenRecorderJob job) override
    {
        jobs.append(job);
        QFile file(job.outPath);
        file.open(QIODevice::WriteOnly);
        file.write(writes);
        file.close();
        if (!failWith.isEmpty())
            throw MacNodeError(failWith);
        co_return job.includeAudio;
    }
};

struct ScreenFixture
{
    std::shared_ptr<ScriptedRecorder> recorder = std::make_shared<ScriptedRecorder>();
    QList<QRect> screens { QRect(1920, 0, 1280, 1024), QRect(0, 0, 1921, 1081) };
    std::shared_ptr<ScreenRecordService> service = std::make_shared<ScreenRecordService>(
        ScreenRecordService::Dependencies { recorder, [this] { return screens; }, [] { return q(":42"); } });
    MacNodeRuntime::Handler handler = ScreenRecordService::handler(service);

    std::optional<BridgeInvokeResponse> invoke(std::optional<QString> params)
    {
        BridgeInvokeRequest request;
        request.id = q("scr");
        request.command = q("screen.record");
        request.paramsJSON = std::move(params);
        try {
            return runTask(handler(request));
        } catch (const MacNodeError &e) {
            BridgeInvokeResponse thrown;
            thrown.error = VantrelNodeError(VantrelNodeErrorCode::unavailable, e.description());
            return thrown;
        }
    }
};

TEST(ScreenRecord, DefaultsClampsAndThePayload)
{
    ScreenFixture f;
    const auto plain = f.invoke(std::nullopt);
    ASSERT_TRUE(plain && plain->ok);
    ASSERT_EQ(f.recorder->jobs.size(), 1);
    const ScreenRecorderJob job = f.recorder->jobs.first();
    EXPECT_EQ(job.durationMs, 10000);
    EXPECT_DOUBLE_EQ(job.fps, 10);
    EXPECT_FALSE(job.includeAudio);
    EXPECT_EQ(job.display, q(":42"));
    EXPECT_EQ(job.area, QRect(0, 0, 1920, 1080)); // leftmost screen, even sides
    EXPECT_EQ(QJsonDocument::fromJson(plain->payloadJSON->toUtf8()),
        QJsonDocument::fromJson(R"({"format":"mp4","base64":"bW92aWU=","hasAudio":false})"));
    // The file is gone once answered, and it lived in the private capture folder.
    EXPECT_FALSE(QFile::exists(job.outPath));
    EXPECT_EQ(QFileInfo(job.outPath).absolutePath(), *CaptureFiles::folder());
    EXPECT_TRUE(QFileInfo(job.outPath).fileName().startsWith(q("vantrel-screen-record-")));
    EXPECT_EQ(QFileInfo(*CaptureFiles::folder()).permissions() & 0x0077, 0);

    const auto echoed = f.invoke(q(R"({"durationMs":100,"fps":29.97,"screenIndex":1,"format":"MP4"})"));
    ASSERT_TRUE(echoed && echoed->ok);
    EXPECT_EQ(f.recorder->jobs.last().durationMs, 250);
    EXPECT_EQ(f.recorder->jobs.last().area, QRect(1920, 0, 1280, 1024));
    const QJsonObject payload = QJsonDocument::fromJson(echoed->payloadJSON->toUtf8()).object();
    EXPECT_EQ(payload.value(q("durationMs")).toInt(), 100);
    EXPECT_DOUBLE_EQ(payload.value(q("fps")).toDouble(), 29.97);
    EXPECT_EQ(payload.value(q("screenIndex")).toInt(), 1);

    EXPECT_TRUE(f.invoke(q(R"({"durationMs":"long","format":""})"))->ok); // undecodable: defaults
    EXPECT_EQ(f.recorder->jobs.last().durationMs, 10000);
    EXPECT_TRUE(f.invoke(q(R"({"durationMs":120000,"fps":500,"includeAudio":true})"))->ok);
    EXPECT_EQ(f.recorder->jobs.last().durationMs, 60000);
    EXPECT_DOUBLE_EQ(f.recorder->jobs.last().fps, 60);
    EXPECT_TRUE(f.recorder->jobs.last().includeAudio);
}

TEST(ScreenRecord, RefusalsAndFailures)
{
    ScreenFixture f;
    const auto mov = f.invoke(q(R"({"format":"mov"})"));
    EXPECT_EQ(mov->error->code, VantrelNodeErrorCode::invalidRequest);
    EXPECT_EQ(mov->error->message, q("INVALID_REQUEST: screen format must be mp4"));
    EXPECT_TRUE(f.recorder->jobs.isEmpty());
    EXPECT_EQ(f.invoke(q(R"({"screenIndex":2})"))->error->message, q("Invalid screen index 2"));
    EXPECT_EQ(f.invoke(q(R"({"screenIndex":-1})"))->error->message, q("Invalid screen index -1"));
    f.recorder->writes.clear();
    EXPECT_EQ(f.invoke(q("{}"))->error->message, q("No frames captured"));
    EXPECT_FALSE(QFile::exists(f.recorder->jobs.last().outPath));
    // A recorder failing after writing part of the movie: the part is deleted.
    f.recorder->writes = "partial";
    f.recorder->failWith = q("screen recording failed: broken pipe");
    EXPECT_EQ(f.invoke(q("{}"))->error->message, q("screen recording failed: broken pipe"));
    EXPECT_FALSE(QFile::exists(f.recorder->jobs.last().outPath));
    f.screens.clear();
    EXPECT_EQ(f.invoke(q("{}"))->error->message, q("No displays available for screen recording"));
}

TEST(ScreenRecord, FailingChildLeavesNoPartialFile)
{
    // A real child in ffmpeg's place that writes part of the movie and fails.
    QTemporaryDir bin;
    const QString fake = bin.filePath(q("ffmpeg"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\nfor last; do :; done\nprintf partial > \"$last\"\necho 'x11grab: cannot open display' >&2\n"
        "exit 1\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FfmpegScreenRecorder::Options options;
    options.ffmpeg = fake;
    auto service = std::make_shared<ScreenRecordService>(
        ScreenRecordService::Dependencies { std::make_shared<FfmpegScreenRecorder>(options),
            [] { return QList { QRect(0, 0, 64, 48) }; }, [] { return q(":987"); } });
    const QString out = *CaptureFiles::newPath(q("vantrel-screen-record-"), q(".mp4"));
    try {
        runTask(service->record(0, 250, 5, false, out));
        FAIL() << "recorded";
    } catch (const MacNodeError &e) {
        EXPECT_EQ(e.description(), q("screen recording failed: x11grab: cannot open display"));
    }
    EXPECT_FALSE(QFile::exists(out));
}

TEST(ScreenRecord, FfmpegArguments)
{
    const ScreenRecorderJob job { q(":5"), QRect(10, 20, 320, 240), 1500, 29.97, true, q("/tmp/x.mp4") };
    const QStringList plain = FfmpegScreenRecorder::arguments(job, false);
    EXPECT_TRUE(plain.join(QLatin1Char(' '))
                    .contains(q("-f x11grab -draw_mouse 1 -framerate 30 -video_size 320x240 -i :5+10,20")));
    EXPECT_TRUE(plain.join(QLatin1Char(' ')).contains(q("-t 1.500 -c:v libx264")));
    EXPECT_TRUE(plain.join(QLatin1Char(' ')).contains(q("-movflags +faststart")));
    EXPECT_FALSE(plain.contains(q("pulse")));
    EXPECT_EQ(plain.last(), q("/tmp/x.mp4"));
    const QStringList sound = FfmpegScreenRecorder::arguments(job, true);
    EXPECT_TRUE(sound.join(QLatin1Char(' ')).contains(q("-f pulse -i default")));
    EXPECT_TRUE(sound.join(QLatin1Char(' ')).contains(q("-c:a aac -ac 1 -ar 44100 -b:a 96k")));
}

// Under xvfb-run: ffmpeg grabs the virtual screen for real.
TEST(ScreenRecordUnderX, RecordsAnMp4AndDeletesIt)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (the suite runs this under xvfb-run)";
    if (QStandardPaths::findExecutable(q("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps.sh installs it)";
    // No sound server: asked for sound, the movie comes without it.
    FfmpegScreenRecorder::Options options;
    options.soundServerAvailable = []() -> QCoro::Task<bool> { co_return false; };
    auto service = std::make_shared<ScreenRecordService>(
        ScreenRecordService::Dependencies { std::make_shared<FfmpegScreenRecorder>(options),
            [] { return QList { QRect(0, 0, 320, 240) }; }, [] { return qEnvironmentVariable("DISPLAY"); } });
    const MacNodeRuntime::Handler handler = ScreenRecordService::handler(service);
    const QStringList before = QDir(*CaptureFiles::folder()).entryList(QDir::Files);
    BridgeInvokeRequest request;
    request.id = q("x");
    request.paramsJSON = q(R"({"durationMs":500,"fps":5,"includeAudio":true})");
    const auto response = runTask(handler(request), 30000);
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->ok) << response->error->message.toStdString();
    const QJsonObject payload = QJsonDocument::fromJson(response->payloadJSON->toUtf8()).object();
    const QByteArray movie = QByteArray::fromBase64(payload.value(q("base64")).toString().toLatin1());
    EXPECT_GT(movie.size(), 100);
    EXPECT_EQ(movie.mid(4, 4), QByteArray("ftyp"));
    EXPECT_FALSE(payload.value(q("hasAudio")).toBool());
    EXPECT_EQ(QDir(*CaptureFiles::folder()).entryList(QDir::Files), before);
}

} // namespace
} // namespace vantrel
