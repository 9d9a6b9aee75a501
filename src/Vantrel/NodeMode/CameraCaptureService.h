#pragma once
// The node's camera: "camera.list", "camera.snap" (a photo re-encoded as JPEG within the
// gateway's budget) and "camera.clip" (a short MP4), behind CameraBackend.
//
// Linux has no per-app camera consent: a listed device may be used. Qt reports no "still
// adjusting exposure" state, so the photo is taken after the warm-up and the asked delay.
// The clip is recorded to the private capture folder, then exported for network use: ffmpeg
// rewrites it with the movie's index ahead of its media (copying the streams when it can), so
// a player can start before the whole file has arrived. Every file is deleted once read, and
// on every failure.

#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "VantrelKit/NodeCommands/CameraCommands.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel {

class UserDefaults;

struct CameraDeviceInfo
{
    QString id;
    QString name;
    QString position; // "front", "back" or "unspecified"
    QString deviceType;
    friend bool operator==(const CameraDeviceInfo &, const CameraDeviceInfo &) = default;
    VANTREL_RECORD(CameraDeviceInfo, VANTREL_FIELD("id", id), VANTREL_FIELD("name", name),
        VANTREL_FIELD("position", position), VANTREL_FIELD("deviceType", deviceType))
};

class CameraBackend
{
public:
    virtual ~CameraBackend() = default;
    virtual QList<CameraDeviceInfo> listDevices() = 0;
    virtual bool hasMicrophone() = 0;
    // One still from the device, as image file bytes; throws NodeCommandError.
    virtual QCoro::Task<QByteArray> capturePhoto(QString deviceId) = 0;
    // An H.264/AAC MP4 of the given length at outPath; throws NodeCommandError. Reaching the
    // length is the normal end.
    virtual QCoro::Task<void> recordClip(QString deviceId, qint64 durationMs, bool includeAudio, QString outPath) = 0;
};

// Qt Multimedia: QMediaDevices, QCamera, QImageCapture, QMediaRecorder.
class QtCameraBackend final : public CameraBackend
{
public:
    QList<CameraDeviceInfo> listDevices() override;
    bool hasMicrophone() override;
    QCoro::Task<QByteArray> capturePhoto(QString deviceId) override;
    QCoro::Task<void> recordClip(QString deviceId, qint64 durationMs, bool includeAudio, QString outPath) override;
};

struct CameraSnapResult
{
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};

struct CameraClipResult
{
    QString path;
    qint64 durationMs = 0;
    bool hasAudio = false;
};

struct ClipExportOptions
{
    QString ffmpeg = QStringLiteral("ffmpeg");
    // An export still running after this is stopped as hung.
    std::chrono::milliseconds timeLimit { 120000 };
};

class CameraCaptureService
{
public:
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    explicit CameraCaptureService(
        std::shared_ptr<CameraBackend> backend, Sleep sleep = {}, ClipExportOptions exportOptions = {});

    // Enumerated on the media device thread (MediaDeviceThread): the backend's listDevices()
    // and hasMicrophone() run there.
    QCoro::Task<QList<CameraDeviceInfo>> listDevices();
    QCoro::Task<bool> hasMicrophone();
    QCoro::Task<CameraSnapResult> snap(std::optional<VantrelCameraFacing> facing, std::optional<qint64> maxWidth,
        std::optional<double> quality, std::optional<QString> deviceId, qint64 delayMs);
    QCoro::Task<CameraClipResult> clip(std::optional<VantrelCameraFacing> facing, std::optional<qint64> durationMs,
        bool includeAudio, std::optional<QString> deviceId, std::optional<QString> outPath);

    // The runtime's camera handler; "vantrel.cameraEnabled" is checked on every request.
    static MacNodeRuntime::Handler handler(
        std::shared_ptr<CameraCaptureService> service, std::shared_ptr<UserDefaults> defaults);

    static constexpr qint64 snapMaxBytes = 3932160;

    // The recorded movie rewritten as an MPEG-4 file optimised for network use (its index
    // first); throws NodeCommandError and leaves no output behind on failure.
    static QCoro::Task<void> exportToMP4(QString inputPath, QString outputPath, ClipExportOptions options);
    static QStringList exportArguments(const QString &inputPath, const QString &outputPath, bool copyStreams);

private:
    QCoro::Task<std::optional<CameraDeviceInfo>> pickCamera(
        std::optional<VantrelCameraFacing> facing, QString deviceId);

    std::shared_ptr<CameraBackend> m_backend;
    Sleep m_sleep;
    ClipExportOptions m_exportOptions;
    Logger m_logger;
};

} // namespace vantrel
