// The camera commands through a fake backend (this machine has no video device, and a
// virtual one needs a kernel module), and the "no camera" road against Qt Multimedia.

#include "Vantrel/NodeMode/CameraCaptureService.h"
#include "Vantrel/NodeMode/CaptureFiles.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QBuffer>
#include <QCameraDevice>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>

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

// Fake: stands in for a camera this machine does not have.
class FakeCameraBackend final : public CameraBackend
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
        QFile file(outPath);
        file.open(QIODevice::WriteOnly);
        file.write("\0\0\0\x18"
                   "ftypmp42",
            12);
        file.close();
        if (!clipFailure.isEmpty())
            throw MacNodeError(clipFailure);
        co_return;
    }
};

struct CameraFixture
{
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::shared_ptr<FakeCameraBackend> backend = std::make_shared<FakeCameraBackend>();
    QList<qint64> sleeps;
    std::shared_ptr<CameraCaptureService> service
        = std::make_shared<CameraCaptureService>(backend, [this](std::chrono::milliseconds ms) -> QCoro::Task<void> {
              sleeps.append(ms.count());
              co_return;
          });
    MacNodeRuntime::Handler handler = CameraCaptureService::handler(service, defaults);

    CameraFixture() { defaults->setBool(AppDefaultsKeys::cameraEnabled, true); }

    BridgeInvokeResponse invoke(const char *command, std::optional<QString> params = std::nullopt)
    {
        BridgeInvokeRequest request;
        request.id = q("cam");
        request.command = q(command);
        request.paramsJSON = std::move(params);
        try {
            return *runTask(handler(request));
        } catch (const MacNodeError &e) {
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
    CameraFixture f;
    const auto clip = f.invoke("camera.clip", q(R"({"durationMs":100})"));
    ASSERT_TRUE(clip.ok) << clip.error->message.toStdString();
    ASSERT_EQ(f.backend->clips.size(), 1);
    const auto recorded = f.backend->clips.last();
    EXPECT_EQ(recorded.durationMs, 250);
    EXPECT_TRUE(recorded.audio); // sound unless the request says otherwise
    EXPECT_FALSE(QFile::exists(recorded.path));
    EXPECT_EQ(QFileInfo(recorded.path).absolutePath(), *CaptureFiles::folder());
    EXPECT_TRUE(QFileInfo(recorded.path).fileName().startsWith(q("vantrel-camera-")));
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
    f.backend->clipFailure.clear();
    f.backend->microphone = false;
    EXPECT_EQ(f.invoke("camera.clip", q("{}")).error->message, q("Microphone unavailable"));
    EXPECT_TRUE(f.invoke("camera.clip", q(R"({"includeAudio":false})")).ok);
}

TEST(CameraCapture, QtLayerWithoutCameraOrMicrophone)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera; the road without one cannot be taken";
    auto service = std::make_shared<CameraCaptureService>(std::make_shared<QtCameraBackend>());
    EXPECT_TRUE(service->listDevices().isEmpty());
    try {
        runTask(service->snap(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0));
        FAIL();
    } catch (const MacNodeError &e) {
        EXPECT_EQ(e.description(), q("Camera unavailable"));
    }
    try {
        runTask(service->clip(std::nullopt, 250, true, std::nullopt, std::nullopt));
        FAIL();
    } catch (const MacNodeError &e) {
        EXPECT_EQ(e.description(), q("Camera unavailable"));
    }
    EXPECT_EQ(QtCameraBackend().hasMicrophone(), !QMediaDevices::audioInputs().isEmpty());
}

} // namespace
} // namespace vantrel
