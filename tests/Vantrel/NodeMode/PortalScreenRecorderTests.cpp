// "screen.record" on Wayland: the ScreenCast portal exchange against a stand-in portal on a
// private bus, because the real portal cannot be made to refuse at a chosen step (the headless
// Wayland desktop's tests record through the real one), with a real child in gst-launch-1.0's
// place that shows what it was handed. Also the encoder's pipeline.

#include "Vantrel/NodeMode/CaptureFiles.h"
#include "Vantrel/NodeMode/PortalScreenRecorder.h"
#include "Vantrel/Platform/XdgDesktopPortal.h"

#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "StandInDesktopPortal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace vantrel::PortalScreenRecorderTests {
namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

QString script(QTemporaryDir &dir, const QString &name, const QString &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write((q("#!/bin/sh\n") + body).toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The stand-in portal, a service recording through it, and a child in the encoder's place
// that notes its arguments and whether the PipeWire descriptor reached it, then writes
// `movie` to its output (or fails as told).
struct PortalRecording
{
    test::PrivateTemporaryFolder temporaryFolder;
    test::PrivateSessionBus bus;
    QDBusConnection portalSide = QDBusConnection::connectToBus(bus.address, q("screen-cast-portal"));
    QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, q("screen-cast-client"));
    test::StandInDesktopPortal portal;
    QTemporaryDir dir;
    QString noted = dir.filePath(q("noted.txt"));
    QString encoder = script(dir, q("gst-launch-1.0"),
        q("sound=no; for a; do case \"$a\" in fd=*) fd=${a#fd=};; path=*) node=${a#path=};; "
          "location=*) out=${a#location=};; pulsesrc) sound=yes;; esac; done\n"
          "if [ -e /proc/$$/fd/$fd ]; then open=yes; else open=no; fi\n"
          "echo \"fd-open=$open node=$node sound=$sound\" > '%1'\n"
          "printf \"${VANTREL_TEST_MOVIE:-movie}\" > \"$out\"\n"
          "if [ -n \"$VANTREL_TEST_ENCODER_ERROR\" ]; then echo \"$VANTREL_TEST_ENCODER_ERROR\" >&2; exit 1; fi\n")
            .arg(noted));
    std::shared_ptr<ScreenRecordService> service;
    bool soundServer = false;

    PortalRecording()
    {
        PortalScreenRecorder::Options options;
        options.gstLaunch = encoder;
        options.bus = appSide;
        options.soundServerAvailable = [this]() -> QCoro::Task<bool> {
            const bool available = soundServer; // a copy: co_return moves from what it names
            co_return available;
        };
        service = std::make_shared<ScreenRecordService>(
            ScreenRecordService::Dependencies { std::make_shared<PortalScreenRecorder>(options),
                [] { return QList { QRect(0, 0, 64, 48) }; }, [] { return q("wayland-0"); } });
    }
    ~PortalRecording()
    {
        portalSide.unregisterObject(XdgDesktopPortal::objectPath, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(q("screen-cast-portal"));
        QDBusConnection::disconnectFromBus(q("screen-cast-client"));
    }

    // As the node runtime's dispatcher answers: a thrown error becomes its message.
    BridgeInvokeResponse invoke(const char *params)
    {
        BridgeInvokeRequest request;
        request.id = q("cast");
        request.command = q("screen.record");
        request.paramsJSON = q(params);
        try {
            return test::runTask(ScreenRecordService::handler(service)(request), 20000)
                .value_or(BridgeInvokeResponse {});
        } catch (const NodeCommandError &e) {
            BridgeInvokeResponse thrown;
            thrown.error = VantrelNodeError(VantrelNodeErrorCode::unavailable, e.description());
            return thrown;
        }
    }
    QString notes() const
    {
        QFile file(noted);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
};

TEST(PortalScreenRecorder, RecordsTheGrantedStreamThroughItsOwnConnection)
{
    PortalRecording f;
    if (f.bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    ASSERT_TRUE(f.portal.install(f.portalSide));
    f.portal.streamNode = 57;
    const QStringList before = QDir(*CaptureFiles::folder()).entryList(QDir::Files);
    const BridgeInvokeResponse response = f.invoke(R"({"durationMs":500,"fps":5,"includeAudio":true})");
    ASSERT_TRUE(response.ok) << (response.error ? response.error->message.toStdString() : std::string());
    const QJsonObject payload = QJsonDocument::fromJson(response.payloadJSON->toUtf8()).object();
    EXPECT_EQ(payload.value(q("base64")).toString(), q("bW92aWU=")); // "movie"
    EXPECT_FALSE(payload.value(q("hasAudio")).toBool()); // no sound server answers
    EXPECT_EQ(f.notes(), q("fd-open=yes node=57 sound=no"));
    EXPECT_EQ(QDir(*CaptureFiles::folder()).entryList(QDir::Files), before);

    // One monitor, the pointer drawn in; the session ends with the recording.
    const QVariantMap sources = f.portal.options.value(q("ScreenCast.SelectSources"));
    EXPECT_EQ(sources.value(q("types")).toUInt(), 1u);
    EXPECT_FALSE(sources.value(q("multiple")).toBool());
    EXPECT_EQ(sources.value(q("cursor_mode")).toUInt(), 2u);
    EXPECT_TRUE(test::waitUntil([&] { return f.portal.calls.contains(q("Session.Close")); }));
    const QStringList steps = f.portal.calls.filter(q("ScreenCast."));
    EXPECT_EQ(steps,
        (QStringList { q("ScreenCast.CreateSession"), q("ScreenCast.SelectSources"), q("ScreenCast.Start"),
            q("ScreenCast.OpenPipeWireRemote") }));

    // A portal that cannot draw the pointer is not asked to.
    f.portal.cursorModes = 1;
    ASSERT_TRUE(f.invoke(R"({"durationMs":250})").ok);
    EXPECT_FALSE(f.portal.options.value(q("ScreenCast.SelectSources")).contains(q("cursor_mode")));

    // Sound where asked for and a server answers; not where it is not asked for.
    f.soundServer = true;
    const BridgeInvokeResponse withSound = f.invoke(R"({"durationMs":250,"includeAudio":true})");
    ASSERT_TRUE(withSound.ok);
    EXPECT_TRUE(QJsonDocument::fromJson(withSound.payloadJSON->toUtf8()).object().value(q("hasAudio")).toBool());
    EXPECT_EQ(f.notes(), q("fd-open=yes node=57 sound=yes"));
    ASSERT_TRUE(f.invoke(R"({"durationMs":250})").ok);
    EXPECT_EQ(f.notes(), q("fd-open=yes node=57 sound=no"));
}

// Declining the desktop's dialog, or the desktop ending the request, at any step.
TEST(PortalScreenRecorder, ARefusedConsentIsTheMissingPermission)
{
    PortalRecording f;
    if (f.bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    ASSERT_TRUE(f.portal.install(f.portalSide));
    for (const char *step : { "ScreenCast.CreateSession", "ScreenCast.SelectSources", "ScreenCast.Start" }) {
        for (const uint code : { 1u, 2u }) {
            f.portal.codes.clear();
            f.portal.codes[q(step)] = code;
            f.portal.calls.clear();
            const QStringList before = QDir(*CaptureFiles::folder()).entryList(QDir::Files);
            const BridgeInvokeResponse response = f.invoke(R"({"durationMs":250})");
            EXPECT_FALSE(response.ok) << step << " " << code;
            ASSERT_TRUE(response.error) << step;
            EXPECT_EQ(response.error->code, VantrelNodeErrorCode::unavailable);
            EXPECT_EQ(response.error->message, q("PERMISSION_MISSING: screenRecording")) << step << " " << code;
            EXPECT_TRUE(f.notes().isEmpty()) << "the encoder ran after " << step;
            EXPECT_EQ(QDir(*CaptureFiles::folder()).entryList(QDir::Files), before);
            if (QLatin1String(step) != QLatin1String("ScreenCast.CreateSession")) {
                EXPECT_TRUE(test::waitUntil([&] { return f.portal.calls.contains(q("Session.Close")); }, 20000))
                    << step;
            }
        }
    }
}

TEST(PortalScreenRecorder, NoPortalAndAFailingEncoderAreToldAndLeaveNothing)
{
    PortalRecording f;
    if (f.bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    const QStringList before = QDir(*CaptureFiles::folder()).entryList(QDir::Files);
    const BridgeInvokeResponse none = f.invoke("{}");
    ASSERT_TRUE(none.error);
    EXPECT_TRUE(none.error->message.startsWith(q("screen recording through the desktop portal failed (session): ")))
        << none.error->message.toStdString();

    ASSERT_TRUE(f.portal.install(f.portalSide));
    qputenv("VANTREL_TEST_MOVIE", "partial");
    qputenv("VANTREL_TEST_ENCODER_ERROR",
        "ERROR: from element /GstPipeline:pipeline0/GstPipeWireSrc:pipewiresrc0: stream error");
    const BridgeInvokeResponse failed = f.invoke(R"({"durationMs":250})");
    qunsetenv("VANTREL_TEST_MOVIE");
    qunsetenv("VANTREL_TEST_ENCODER_ERROR");
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->message,
        q("screen recording failed: from element /GstPipeline:pipeline0/GstPipeWireSrc:pipewiresrc0: stream error"));
    EXPECT_EQ(QDir(*CaptureFiles::folder()).entryList(QDir::Files), before);
    EXPECT_TRUE(test::waitUntil([&] { return f.portal.calls.contains(q("Session.Close")); }));
}

TEST(PortalScreenRecorder, EncoderPipeline)
{
    const ScreenRecorderJob job { q("wayland-0"), QRect(0, 0, 320, 240), 1500, 29.97, false, q("/tmp/x.mp4") };
    const QString line = PortalScreenRecorder::arguments(job, 7, 42, false).join(QLatin1Char(' '));
    EXPECT_TRUE(line.startsWith(q("-q -e mp4mux name=mux faststart=true ! filesink location=/tmp/x.mp4 "
                                  "pipewiresrc fd=7 path=42 ")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(q("! videorate ! video/x-raw,framerate=30/1 ! identity eos-after=45 !")));
    EXPECT_TRUE(line.contains(q("video/x-raw,format=I420,width=320,height=240,pixel-aspect-ratio=1/1 ! x264enc")));
    EXPECT_TRUE(line.endsWith(q("! h264parse ! mux."))) << line.toStdString();
    // Sound: 1.5 s in 10 ms buffers, encoded as on X.
    const QString sound = PortalScreenRecorder::arguments(job, 7, 42, true).join(QLatin1Char(' '));
    EXPECT_TRUE(sound.contains(q("! h264parse ! mux. pulsesrc do-timestamp=true provide-clock=false latency-time=10000 "
                                 "num-buffers=150 !")))
        << sound.toStdString();
    EXPECT_TRUE(sound.endsWith(q("audio/x-raw,rate=44100,channels=1 ! voaacenc bitrate=96000 ! aacparse ! mux.")));

    struct Case
    {
        qint64 durationMs;
        double fps;
        qint64 frames;
    };
    for (const Case &c : { Case { 2000, 10, 20 }, Case { 250, 1, 1 }, Case { 60000, 60, 3600 }, Case { 100, 10, 1 } }) {
        const ScreenRecorderJob timed { q("wayland-0"), QRect(0, 0, 2, 2), c.durationMs, c.fps, false, q("/x") };
        EXPECT_EQ(PortalScreenRecorder::frameCount(timed), c.frames) << c.durationMs << " ms at " << c.fps;
    }
}

} // namespace
} // namespace vantrel::PortalScreenRecorderTests
