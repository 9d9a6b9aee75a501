// The camera commands through a fake backend (this machine has no video device, and a
// virtual one needs a kernel module) that "records" a movie made by ffmpeg's test source, the
// clip's export through a real ffmpeg child, and the "no camera" road against Qt Multimedia.

#include "Vantrel/NodeMode/CameraCaptureService.h"
#include "Vantrel/NodeMode/CaptureFiles.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include "MissingTool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QAudioDevice>
#include <QBuffer>
#include <QCameraDevice>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

namespace vantrel {
namespace {

using test::runTask;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray fixturePhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 90);
    return bytes;
}

bool haveFfmpeg()
{
    return !QStandardPaths::findExecutable(q("ffmpeg")).isEmpty()
        && !QStandardPaths::findExecutable(q("ffprobe")).isEmpty();
}

#define REQUIRE_FFMPEG()                                                                                               \
    if (!haveFfmpeg())                                                                                                 \
    VANTREL_MISSING_TOOL() << "ffmpeg is not installed (scripts/install-deps.sh installs it)"

// A one-second movie of ffmpeg's test picture (with a tone when asked), written the way a plain
// recorder writes it: the index (moov) after the media (mdat).
// Made once per process in the system's temporary folder, outside the tests' own ones.
const QString systemTemporaryFolder = QDir::tempPath();

QString testSourceMovie(bool withSound)
{
    static QTemporaryDir dir(systemTemporaryFolder + QStringLiteral("/vantrel-test-movies-XXXXXX"));
    const QString path = dir.filePath(withSound ? q("tone.mp4") : q("silent.mp4"));
    if (!QFile::exists(path)) {
        QStringList args { q("-hide_banner"), q("-loglevel"), q("error"), q("-nostdin"), q("-y"), q("-f"), q("lavfi"),
            q("-i"), q("testsrc=size=160x120:rate=10") };
        if (withSound)
            args << q("-f") << q("lavfi") << q("-i") << q("sine=frequency=440:sample_rate=44100");
        args << q("-t") << q("1") << q("-c:v") << q("libx264") << q("-preset") << q("ultrafast") << q("-pix_fmt")
             << q("yuv420p");
        if (withSound)
            args << q("-c:a") << q("aac");
        args << path;
        QProcess::execute(q("ffmpeg"), args);
    }
    return path;
}

struct Mp4Box
{
    QByteArray type;
    qint64 offset = 0;
    qint64 size = 0;
};

// The file's top-level boxes; nothing when they do not tile the file exactly.
QList<Mp4Box> topLevelBoxes(const QByteArray &bytes)
{
    QList<Mp4Box> boxes;
    qint64 at = 0;
    while (at < bytes.size()) {
        if (at + 8 > bytes.size())
            return {};
        qint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        qint64 header = 8;
        if (size == 1) {
            if (at + 16 > bytes.size())
                return {};
            size = qint64(qFromBigEndian<quint64>(bytes.constData() + at + 8));
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || size > bytes.size() - at)
            return {};
        boxes.append({ bytes.mid(at + 4, 4), at, size });
        at += size;
    }
    return boxes;
}

qsizetype boxIndex(const QList<Mp4Box> &boxes, const char *type)
{
    for (qsizetype i = 0; i < boxes.size(); ++i)
        if (boxes[i].type == type)
            return i;
    return -1;
}

// "codec_type codec_name" per stream, as ffprobe reads the file.
QStringList probeStreams(const QString &path)
{
    QProcess probe;
    probe.start(q("ffprobe"),
        { q("-v"), q("error"), q("-show_entries"), q("stream=codec_type,codec_name"), q("-of"), q("csv=p=0"), path });
    probe.waitForFinished(20000);
    QStringList streams;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            streams.append(QString::fromUtf8(line.trimmed()));
    streams.sort();
    return streams;
}

QStringList cameraFilesInCaptureFolder()
{
    return QDir(*CaptureFiles::folder()).entryList({ q("vantrel-camera-*") }, QDir::Files);
}

// Fake: stands in for a camera this machine does not have.
class FakeCameraBackend : public CameraBackend
{
public:
    QList<CameraDeviceInfo> devices { { q("cam-front"), q("Front"), q("front"), q("external") },
        { q("cam-back"), q("Back"), q("back"), q("external") } };
    bool microphone = true;
    QStringList photosFrom;
    struct Clip
    {
        QString device;
        qint64 durationMs;
        bool audio;
        QString path;
    };
    QList<Clip> clips;
    QString clipFailure;

    QList<CameraDeviceInfo> listDevices() override { return devices; }
    bool hasMicrophone() override { return microphone; }
    QCoro::Task<QByteArray> capturePhoto(QString deviceId) override
    {
        photosFrom.append(deviceId);
        co_return fixturePhoto(2000, 1500);
    }
    QCoro::Task<void> recordClip(QString deviceId, qint64 durationMs, bool includeAudio, QString outPath) override
    {
        clips.append({ deviceId, durationMs, includeAudio, outPath });
        if (!clipFailure.isEmpty()) {
            QFile file(outPath);
            file.open(QIODevice::WriteOnly);
            file.write("partial");
            file.close();
            throw NodeCommandError(clipFailure);
        }
        QFile::copy(testSourceMovie(includeAudio), outPath);
        co_return;
    }
};

struct CameraFixture
{
    test::PrivateTemporaryFolder temporaryFolder;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::shared_ptr<FakeCameraBackend> backend = std::make_shared<FakeCameraBackend>();
    QList<qint64> sleeps;
    std::shared_ptr<CameraCaptureService> service;
    MacNodeRuntime::Handler handler;

    explicit CameraFixture(ClipExportOptions exportOptions = {})
        : service(std::make_shared<CameraCaptureService>(
            backend,
            [this](std::chrono::milliseconds ms) -> QCoro::Task<void> {
                sleeps.append(ms.count());
                co_return;
            },
            std::move(exportOptions)))
        , handler(CameraCaptureService::handler(service, defaults))
    {
        defaults->setBool(AppDefaultsKeys::cameraEnabled, true);
    }

    BridgeInvokeResponse invoke(const char *command, std::optional<QString> params = std::nullopt)
    {
        BridgeInvokeRequest request;
        request.id = q("cam");
        request.command = q(command);
        request.paramsJSON = std::move(params);
        try {
            return *runTask(handler(request));
        } catch (const NodeCommandError &e) {
            return MacNodeRuntime::failure(request.id, VantrelNodeErrorCode::unavailable, e.description());
        }
    }
};

TEST(CameraCapture, SwitchedOffUnlessAStoredTrue)
{
    CameraFixture f;
    for (int variant = 0; variant < 3; ++variant) {
        if (variant == 0)
            f.defaults->remove(AppDefaultsKeys::cameraEnabled);
        else if (variant == 1)
            f.defaults->setBool(AppDefaultsKeys::cameraEnabled, false);
        else
            f.defaults->setString(AppDefaultsKeys::cameraEnabled, q("true"));
        for (const char *command : { "camera.list", "camera.snap", "camera.clip" })
            EXPECT_EQ(f.invoke(command).error->message, q("CAMERA_DISABLED: enable Camera in Settings")) << command;
    }
    EXPECT_TRUE(f.backend->photosFrom.isEmpty());
}

TEST(CameraCapture, ListsTheDevices)
{
    CameraFixture f;
    const auto list = f.invoke("camera.list");
    ASSERT_TRUE(list.ok);
    const QJsonArray devices
        = QJsonDocument::fromJson(list.payloadJSON->toUtf8()).object().value(q("devices")).toArray();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[1].toObject().value(q("position")).toString(), q("back"));
    f.backend->devices.clear();
    EXPECT_EQ(f.invoke("camera.list").payloadJSON, q(R"({"devices":[]})"));
}

// A media back end that takes long to start (seconds on a busy machine): its enumeration
// waits here until the test lets it go, and tells on which thread it ran.
class SlowListingBackend final : public FakeCameraBackend
{
public:
    QList<CameraDeviceInfo> listDevices() override
    {
        ranOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::unique_lock lock(mutex);
        // Bounded so that a wrong build (enumerating on the main thread) fails instead of hanging.
        released.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
        return devices;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }
    std::atomic<bool> ranOnMainThread { false };

private:
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
};

TEST(CameraCapture, ASlowEnumerationDoesNotHoldTheApp)
{
    auto backend = std::make_shared<SlowListingBackend>();
    auto defaults = std::make_shared<UserDefaults>();
    defaults->setBool(AppDefaultsKeys::cameraEnabled, true);
    auto service = std::make_shared<CameraCaptureService>(backend);
    const MacNodeRuntime::Handler handler = CameraCaptureService::handler(service, defaults);
    BridgeInvokeRequest request;
    request.id = q("cam");
    request.command = q("camera.list");
    std::optional<BridgeInvokeResponse> answer;
    auto running = handler(request).then([&answer](BridgeInvokeResponse response) { answer = response; });

    // The event loop keeps turning while the devices are being listed.
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&turns] { ++turns; });
    ticker.start();
    EXPECT_TRUE(test::waitUntil([&] { return turns >= 5; }, 20000));
    EXPECT_FALSE(answer);
    backend->release();
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 20000));
    EXPECT_FALSE(backend->ranOnMainThread);
    ASSERT_TRUE(answer->ok);
    const QJsonArray devices
        = QJsonDocument::fromJson(answer->payloadJSON->toUtf8()).object().value(q("devices")).toArray();
    EXPECT_EQ(devices.size(), 2);
}

TEST(CameraCapture, SnapDefaultsChoiceAndTranscoding)
{
    CameraFixture f;
    const auto shot = f.invoke("camera.snap", q(R"({"facing":"left","maxWidth":800})")); // undecodable: defaults
    ASSERT_TRUE(shot.ok) << shot.error->message.toStdString();
    const QJsonObject payload = QJsonDocument::fromJson(shot.payloadJSON->toUtf8()).object();
    EXPECT_EQ(payload.value(q("format")).toString(), q("jpg"));
    EXPECT_EQ(payload.value(q("width")).toInt(), 1600);
    EXPECT_EQ(payload.value(q("height")).toInt(), 1200);
    QImage decoded;
    EXPECT_TRUE(decoded.loadFromData(QByteArray::fromBase64(payload.value(q("base64")).toString().toLatin1()), "jpeg"));
    EXPECT_EQ(decoded.size(), QSize(1600, 1200));
    EXPECT_EQ(f.backend->photosFrom.last(), q("cam-front"));
    EXPECT_EQ(f.sleeps, (QList<qint64> { 150, 2000 }));

    struct Case
    {
        const char *params;
        const char *device;
        QList<qint64> sleeps;
        int width;
        const char *format;
    } cases[] = {
        { R"({"facing":"back","delayMs":-5,"maxWidth":0})", "cam-back", { 150 }, 1600, "jpg" },
        { R"({"delayMs":60000,"format":"jpeg","maxWidth":400})", "cam-front", { 150, 10000 }, 400, "jpeg" },
        { R"({"deviceId":"  cam-back ","facing":"front","delayMs":0})", "cam-back", { 150 }, 1600, "jpg" },
        { R"({"deviceId":"   ","facing":"back","delayMs":0,"quality":3})", "cam-back", { 150 }, 1600, "jpg" },
        { R"({"deviceId":"nope","delayMs":0})", "cam-front", { 150 }, 1600, "jpg" },
    };
    for (const Case &c : cases) {
        f.sleeps.clear();
        const auto response = f.invoke("camera.snap", q(c.params));
        ASSERT_TRUE(response.ok) << c.params;
        const QJsonObject p = QJsonDocument::fromJson(response.payloadJSON->toUtf8()).object();
        EXPECT_EQ(f.backend->photosFrom.last(), q(c.device)) << c.params;
        EXPECT_EQ(f.sleeps, c.sleeps) << c.params;
        EXPECT_EQ(p.value(q("width")).toInt(), c.width) << c.params;
        EXPECT_EQ(p.value(q("format")).toString(), q(c.format)) << c.params;
    }
    f.backend->devices.clear();
    EXPECT_EQ(f.invoke("camera.snap", q(R"({"delayMs":0})")).error->message, q("Camera unavailable"));
}

TEST(CameraCapture, ClipIsReadThenDeletedOnEveryPath)
{
    REQUIRE_FFMPEG();
    CameraFixture f;
    const QStringList before = cameraFilesInCaptureFolder();
    const auto clip = f.invoke("camera.clip", q(R"({"durationMs":100})"));
    ASSERT_TRUE(clip.ok) << clip.error->message.toStdString();
    ASSERT_EQ(f.backend->clips.size(), 1);
    const auto recorded = f.backend->clips.last();
    EXPECT_EQ(recorded.durationMs, 250);
    EXPECT_TRUE(recorded.audio); // sound unless the request says otherwise
    EXPECT_FALSE(QFile::exists(recorded.path));
    EXPECT_EQ(QFileInfo(recorded.path).absolutePath(), *CaptureFiles::folder());
    EXPECT_TRUE(QFileInfo(recorded.path).fileName().startsWith(q("vantrel-camera-")));
    EXPECT_TRUE(recorded.path.endsWith(q(".mov")));
    EXPECT_EQ(cameraFilesInCaptureFolder(), before); // the recording and the export
    const QJsonObject payload = QJsonDocument::fromJson(clip.payloadJSON->toUtf8()).object();
    EXPECT_EQ(payload.value(q("format")).toString(), q("mp4"));
    EXPECT_EQ(payload.value(q("durationMs")).toInt(), 250);
    EXPECT_TRUE(payload.value(q("hasAudio")).toBool());
    EXPECT_EQ(QByteArray::fromBase64(payload.value(q("base64")).toString().toLatin1()).mid(4, 4), QByteArray("ftyp"));

    EXPECT_TRUE(f.invoke("camera.clip", q(R"({"includeAudio":false,"durationMs":120000})")).ok);
    EXPECT_EQ(f.backend->clips.last().durationMs, 60000);
    EXPECT_FALSE(f.backend->clips.last().audio);
    EXPECT_TRUE(f.invoke("camera.clip", q("{}")).ok);
    EXPECT_EQ(f.backend->clips.last().durationMs, 3000);

    f.backend->clipFailure = q("recording failed");
    EXPECT_EQ(f.invoke("camera.clip", q("{}")).error->message, q("recording failed"));
    EXPECT_FALSE(QFile::exists(f.backend->clips.last().path));
    EXPECT_EQ(cameraFilesInCaptureFolder(), before);
    f.backend->clipFailure.clear();
    f.backend->microphone = false;
    EXPECT_EQ(f.invoke("camera.clip", q("{}")).error->message, q("Microphone unavailable"));
    EXPECT_TRUE(f.invoke("camera.clip", q(R"({"includeAudio":false})")).ok);
}

TEST(CameraCapture, ClipIsExportedWithItsIndexFirstAndItsStreamsCopied)
{
    REQUIRE_FFMPEG();
    for (const bool sound : { true, false }) {
        CameraFixture f;
        const QString source = testSourceMovie(sound);
        QFile sourceFile(source);
        ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly));
        const QList<Mp4Box> recorded = topLevelBoxes(sourceFile.readAll());
        // As recorded, the index follows the media: the export is what moves it.
        ASSERT_GT(boxIndex(recorded, "moov"), boxIndex(recorded, "mdat"));

        const auto clip = f.invoke("camera.clip", sound ? q("{}") : q(R"({"includeAudio":false})"));
        ASSERT_TRUE(clip.ok) << clip.error->message.toStdString();
        const QByteArray movie = QByteArray::fromBase64(
            QJsonDocument::fromJson(clip.payloadJSON->toUtf8()).object().value(q("base64")).toString().toLatin1());
        const QList<Mp4Box> exported = topLevelBoxes(movie);
        ASSERT_FALSE(exported.isEmpty()) << "not a well-formed MP4";
        EXPECT_EQ(exported.first().type, QByteArray("ftyp"));
        ASSERT_GE(boxIndex(exported, "moov"), 0);
        ASSERT_GE(boxIndex(exported, "mdat"), 0);
        EXPECT_LT(boxIndex(exported, "moov"), boxIndex(exported, "mdat"));
        // Copied, not encoded again: the media are the same bytes.
        EXPECT_EQ(exported[boxIndex(exported, "mdat")].size, recorded[boxIndex(recorded, "mdat")].size);

        QTemporaryDir dir;
        QFile out(dir.filePath(q("clip.mp4")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(movie);
        out.close();
        const QStringList expected
            = sound ? QStringList { q("aac,audio"), q("h264,video") } : QStringList { q("h264,video") };
        EXPECT_EQ(probeStreams(out.fileName()), expected);
    }
}

TEST(CameraCapture, FailingExportLeavesNoFiles)
{
    REQUIRE_FFMPEG();
    // A real child in ffmpeg's place that writes part of the output and fails.
    QTemporaryDir bin;
    const QString fake = bin.filePath(q("ffmpeg"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor last; do :; done\nprintf partial > \"${last#file:}\"\n"
                 "echo 'Could not write header for output file #0' >&2\nexit 1\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    struct Case
    {
        QString ffmpeg;
        QString message;
    } cases[] = {
        { fake, q("clip export failed: Could not write header for output file #0") },
        { bin.filePath(q("missing/ffmpeg")), q("Failed to create export session") },
    };
    for (const Case &c : cases) {
        CameraFixture f(ClipExportOptions { c.ffmpeg, std::chrono::milliseconds(20000) });
        const QStringList before = cameraFilesInCaptureFolder();
        EXPECT_EQ(f.invoke("camera.clip", q(R"({"durationMs":500})")).error->message, c.message);
        EXPECT_EQ(cameraFilesInCaptureFolder(), before);

        // A caller's own output path is cleared too.
        const QString out = bin.filePath(q("out.mp4"));
        try {
            runTask(f.service->clip(std::nullopt, 500, false, std::nullopt, out));
            ADD_FAILURE() << "exported";
        } catch (const NodeCommandError &e) {
            EXPECT_EQ(e.description(), c.message);
        }
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_FALSE(QFile::exists(f.backend->clips.last().path));
    }
}

TEST(CameraCapture, QtLayerWithoutCameraOrMicrophone)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera; the road without one cannot be taken";
    auto service = std::make_shared<CameraCaptureService>(std::make_shared<QtCameraBackend>());
    const auto listed = runTask(service->listDevices());
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->isEmpty());
    try {
        runTask(service->snap(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0));
        FAIL();
    } catch (const NodeCommandError &e) {
        EXPECT_EQ(e.description(), q("Camera unavailable"));
    }
    try {
        runTask(service->clip(std::nullopt, 250, true, std::nullopt, std::nullopt));
        FAIL();
    } catch (const NodeCommandError &e) {
        EXPECT_EQ(e.description(), q("Camera unavailable"));
    }
    // The device is looked up by id on the media device thread; an unknown one is refused.
    try {
        runTask(QtCameraBackend().capturePhoto(q("no-such-camera")));
        FAIL();
    } catch (const NodeCommandError &e) {
        EXPECT_EQ(e.description(), q("Camera unavailable"));
    }
    EXPECT_EQ(QtCameraBackend().hasMicrophone(), !QMediaDevices::audioInputs().isEmpty());
}

} // namespace
} // namespace vantrel
