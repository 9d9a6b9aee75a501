// Screen capture on a real Wayland desktop: the headless one of the tests (sway, PipeWire,
// the desktop portal; see HeadlessWayland.h for its ScreenCast backend). The app's pieces run
// in a child of their own (tests/helpers/wayland_screen_child.cpp) on Qt's Wayland platform,
// as the desktop's user: "screen.record" through the ScreenCast portal and GStreamer, the
// composer's screenshot through the Screenshot portal, the screen-recording permission as the
// portal allows it, and a screen cast whose dialog is declined.
//
// Run by CTest's VantrelTests.WaylandDesktop (which sets VANTREL_WAYLAND_DESKTOP_TESTS after
// making the desktop's user); elsewhere, or without a part of the desktop, they skip saying why.

#include "HeadlessWayland.h"
#include "MissingTool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace vantrel::ScreenCaptureWaylandTests {
namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

QString notWanted()
{
    if (qEnvironmentVariableIsEmpty("VANTREL_WAYLAND_DESKTOP_TESTS"))
        return q("runs under CTest's VantrelTests.WaylandDesktop (VANTREL_WAYLAND_DESKTOP_TESTS)");
    return {};
}

// What recording needs beyond the desktop: GStreamer's elements, and ffmpeg to look at the movie.
// Looked up once.
QString lookUpRecordingTools()
{
    QStringList missing;
    for (const char *program : { "gst-launch-1.0", "gst-inspect-1.0", "ffprobe", "ffmpeg" })
        if (QStandardPaths::findExecutable(q(program)).isEmpty())
            missing << q(program);
    if (missing.isEmpty()) {
        for (const char *element :
            { "pipewiresrc", "videorate", "identity", "videoconvert", "videoscale", "x264enc", "h264parse", "mp4mux",
                "filesink", "pulsesrc", "audioconvert", "audioresample", "voaacenc", "aacparse" }) {
            // Not --exists: it also wants the plugin's version to be GStreamer's, which PipeWire's
            // plugin, versioned as PipeWire, never is.
            QProcess inspect;
            inspect.setStandardOutputFile(QProcess::nullDevice());
            inspect.start(q("gst-inspect-1.0"), { q(element) });
            if (!inspect.waitForFinished(30000) || inspect.exitCode() != 0)
                missing << q(element);
        }
    }
    return missing.isEmpty()
        ? QString()
        : q("not installed: %1 (scripts/install-deps.sh installs them)").arg(missing.join(q(", ")));
}

QString recordingToolsMissing()
{
    static const QString missing = lookUpRecordingTools();
    return missing;
}

struct ChildRun
{
    int exitCode = -1;
    QString output;
};

ChildRun runChild(test::HeadlessWayland &desktop, const QStringList &arguments)
{
    QProcess child;
    desktop.prepare(child, q(VANTREL_WAYLAND_SCREEN_CHILD), arguments);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    ChildRun run;
    if (!child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished(5000);
        run.output = q("(did not finish) ");
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output += QString::fromUtf8(child.readAll());
    return run;
}

// The colour the desktop fills its screen with, within what a lossy movie keeps of it.
bool near(QColor seen, QColor wanted, int tolerance)
{
    return std::abs(seen.red() - wanted.red()) <= tolerance && std::abs(seen.green() - wanted.green()) <= tolerance
        && std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

// One desktop for the tests that take what it offers.
class WaylandDesktop : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (notWanted().isEmpty()) {
            test::HeadlessWayland::Options options;
            options.soundServer = true;
            s_desktop = std::make_unique<test::HeadlessWayland>(options);
        }
    }
    static void TearDownTestSuite() { s_desktop.reset(); }

    void SetUp() override
    {
        if (const QString why = notWanted(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (!s_desktop->isRunning())
            VANTREL_MISSING_TOOL() << s_desktop->unavailableReason().toStdString();
    }

    static test::HeadlessWayland &desktop() { return *s_desktop; }

private:
    static inline std::unique_ptr<test::HeadlessWayland> s_desktop;
};

TEST_F(WaylandDesktop, RecordsTwoSecondsOfTheScreenThroughTheScreenCastPortal)
{
    if (const QString missing = recordingToolsMissing(); !missing.isEmpty())
        VANTREL_MISSING_TOOL() << missing.toStdString();
    const QString movie = desktop().folder() + q("/screen.mp4");
    const ChildRun run = runChild(desktop(), { q("record"), movie, q(R"({"durationMs":2000,"fps":10})") });
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString() << desktop().logs().toStdString();
    EXPECT_TRUE(run.output.contains(q("platform=wayland"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(q("wayland=true")));
    EXPECT_TRUE(run.output.contains(q("ok hasAudio=false")));

    QProcess probe;
    probe.start(q("ffprobe"),
        { q("-v"), q("error"), q("-show_entries"),
            q("format=duration,format_name:stream=codec_type,codec_name,width,height"), q("-of"), q("json"), movie });
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QJsonObject probed = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const double seconds = probed.value(q("format")).toObject().value(q("duration")).toString().toDouble();
    EXPECT_NEAR(seconds, 2.0, 0.25);
    EXPECT_TRUE(probed.value(q("format")).toObject().value(q("format_name")).toString().contains(q("mp4")));
    const QJsonArray streams = probed.value(q("streams")).toArray();
    ASSERT_EQ(streams.size(), 1) << QJsonDocument(probed).toJson().toStdString();
    const QJsonObject video = streams.at(0).toObject();
    EXPECT_EQ(video.value(q("codec_type")).toString(), q("video"));
    EXPECT_EQ(video.value(q("codec_name")).toString(), q("h264"));
    EXPECT_EQ(video.value(q("width")).toInt(), 640);
    EXPECT_EQ(video.value(q("height")).toInt(), 480);

    // What was recorded is the desktop's screen.
    const QString frame = desktop().folder() + q("/frame.png");
    QProcess extract;
    extract.start(q("ffmpeg"), { q("-v"), q("error"), q("-y"), q("-i"), movie, q("-frames:v"), q("1"), frame });
    ASSERT_TRUE(extract.waitForFinished(30000));
    const QImage image(frame);
    ASSERT_FALSE(image.isNull());
    const QColor seen = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_TRUE(near(seen, test::HeadlessWayland::Options {}.background, 12)) << seen.name().toStdString();
}

// Asked for, sound comes from the sound server's default source, as on X.
TEST_F(WaylandDesktop, RecordsTheDefaultSoundSourceWithThePicture)
{
    if (const QString missing = recordingToolsMissing(); !missing.isEmpty())
        VANTREL_MISSING_TOOL() << missing.toStdString();
    const QString movie = desktop().folder() + q("/sound.mp4");
    const ChildRun run
        = runChild(desktop(), { q("record"), movie, q(R"({"durationMs":1000,"fps":5,"includeAudio":true})") });
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString() << desktop().logs().toStdString();
    EXPECT_TRUE(run.output.contains(q("ok hasAudio=true"))) << run.output.toStdString();
    QProcess probe;
    probe.start(q("ffprobe"),
        { q("-v"), q("error"), q("-show_entries"), q("stream=codec_type,codec_name,channels,sample_rate"), q("-of"),
            q("json"), movie });
    ASSERT_TRUE(probe.waitForFinished(30000));
    QStringList streams;
    for (const QJsonValue &stream :
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(q("streams")).toArray()) {
        const QJsonObject s = stream.toObject();
        streams << s.value(q("codec_type")).toString() + QLatin1Char('/') + s.value(q("codec_name")).toString()
                + (s.contains(q("channels"))
                        ? q("/%1/%2").arg(s.value(q("channels")).toInt()).arg(s.value(q("sample_rate")).toString())
                        : QString());
    }
    streams.sort();
    EXPECT_EQ(streams, (QStringList { q("audio/aac/1/44100"), q("video/h264") }));
}

TEST_F(WaylandDesktop, TakesTheComposersScreenshotThroughTheScreenshotPortal)
{
    // The wlroots portal always writes /tmp/out.png: one left by another user (a run as
    // someone else) would be in the way of the desktop's user.
    QFile::remove(q("/tmp/out.png"));
    const QString shot = desktop().folder() + q("/shot.png");
    const ChildRun run = runChild(desktop(), { q("screenshot"), shot });
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString() << desktop().logs().toStdString();
    const QImage image(shot, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 480));
    EXPECT_EQ(image.pixelColor(320, 240), test::HeadlessWayland::Options {}.background);
    // The portal's copy in the temporary folder is gone once read.
    EXPECT_FALSE(QFile::exists(q("/tmp/out.png")));
}

TEST_F(WaylandDesktop, ScreenRecordingReadsAsThePortalAllows)
{
    const ChildRun run = runChild(desktop(), { q("permission") });
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(q("ok granted=true caption=Asks each time"))) << run.output.toStdString();
}

// A desktop whose dialog is declined, as by a user refusing to share the screen: the node's
// caller is told the permission is missing, and nothing is recorded.
TEST(WaylandDesktopDeclining, ADeclinedScreenCastIsTheMissingPermission)
{
    if (const QString why = notWanted(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (const QString missing = recordingToolsMissing(); !missing.isEmpty())
        VANTREL_MISSING_TOOL() << missing.toStdString();
    test::HeadlessWayland::Options options;
    options.refuseScreenCast = true;
    test::HeadlessWayland desktop(options);
    if (!desktop.isRunning())
        VANTREL_MISSING_TOOL() << desktop.unavailableReason().toStdString();
    const QString movie = desktop.folder() + q("/refused.mp4");
    const ChildRun run = runChild(desktop, { q("record"), movie, q(R"({"durationMs":500})") });
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(q("error: PERMISSION_MISSING: screenRecording")))
        << run.output.toStdString() << desktop.logs().toStdString();
    EXPECT_FALSE(QFile::exists(movie));
}

} // namespace
} // namespace vantrel::ScreenCaptureWaylandTests
