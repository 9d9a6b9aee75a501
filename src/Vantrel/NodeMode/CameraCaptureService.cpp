#include "Vantrel/NodeMode/CameraCaptureService.h"

#include "Vantrel/NodeMode/CaptureFiles.h"
#include "Vantrel/NodeMode/JPEGTranscoder.h"
#include "Vantrel/Platform/MediaDeviceThread.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/NodeCommands/ScreenCommands.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTimer>

#include <QAudioDevice>
#include <QAudioInput>
#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QFile>
#include <QFileInfo>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace vantrel {

namespace {

constexpr auto warmUp = std::chrono::milliseconds(150);

QString positionLabel(QCameraDevice::Position position)
{
    switch (position) {
    case QCameraDevice::FrontFace:
        return QStringLiteral("front");
    case QCameraDevice::BackFace:
        return QStringLiteral("back");
    case QCameraDevice::UnspecifiedPosition:
        break;
    }
    return QStringLiteral("unspecified");
}

// For the media device thread: a list asked on the main thread may start the media back end.
std::optional<QCameraDevice> deviceById(const QString &id)
{
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    const auto found = std::find_if(devices.cbegin(), devices.cend(),
        [&id](const QCameraDevice &device) { return QString::fromUtf8(device.id()) == id; });
    if (found == devices.cend())
        return std::nullopt;
    return *found;
}

QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
}

struct CameraClipPayload
{
    QString format;
    QString base64;
    qint64 durationMs = 0;
    bool hasAudio = false;
    VANTREL_RECORD(CameraClipPayload, VANTREL_FIELD("format", format), VANTREL_FIELD("base64", base64),
        VANTREL_FIELD("durationMs", durationMs), VANTREL_FIELD("hasAudio", hasAudio))
};

struct CameraSnapPayload
{
    QString format;
    QString base64;
    qint64 width = 0;
    qint64 height = 0;
    VANTREL_RECORD(CameraSnapPayload, VANTREL_FIELD("format", format), VANTREL_FIELD("base64", base64),
        VANTREL_FIELD("width", width), VANTREL_FIELD("height", height))
};

struct CameraListPayload
{
    QList<CameraDeviceInfo> devices;
    VANTREL_RECORD(CameraListPayload, VANTREL_FIELD("devices", devices))
};

} // namespace

// ---- Qt Multimedia ----

QList<CameraDeviceInfo> QtCameraBackend::listDevices()
{
    QList<CameraDeviceInfo> list;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        list.append({ QString::fromUtf8(device.id()), device.description(), positionLabel(device.position()),
            QStringLiteral("external") });
    return list;
}

bool QtCameraBackend::hasMicrophone()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

QCoro::Task<QByteArray> QtCameraBackend::capturePhoto(QString deviceId)
{
    std::function<std::optional<QCameraDevice>()> find = [deviceId] { return deviceById(deviceId); };
    const std::optional<QCameraDevice> device = co_await MediaDeviceThread::run(std::move(find));
    if (!device)
        throw NodeCommandError(QStringLiteral("Camera unavailable"));
    auto camera = std::make_unique<QCamera>(*device);
    auto capture = std::make_unique<QImageCapture>();
    QMediaCaptureSession session;
    session.setCamera(camera.get());
    session.setImageCapture(capture.get());
    auto result = AsyncPromise<QByteArray>::create();
    QObject::connect(capture.get(), &QImageCapture::imageCaptured, capture.get(), [result](int, const QImage &image) {
        if (result->isSettled())
            return;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "jpeg", 95))
            result->reject(NodeCommandError(QStringLiteral("Photo data empty")));
        else
            result->resolve(bytes);
    });
    QObject::connect(capture.get(), &QImageCapture::errorOccurred, capture.get(),
        [result](int, QImageCapture::Error, const QString &text) {
            if (!result->isSettled())
                result->reject(NodeCommandError(text));
        });
    QObject::connect(
        camera.get(), &QCamera::errorOccurred, camera.get(), [result](QCamera::Error, const QString &text) {
            if (!result->isSettled())
                result->reject(NodeCommandError(text));
        });
    auto *captureRaw = capture.get();
    QObject::connect(capture.get(), &QImageCapture::readyForCaptureChanged, capture.get(), [captureRaw](bool ready) {
        if (ready)
            captureRaw->capture();
    });
    camera->start();
    if (capture->isReadyForCapture())
        capture->capture();
    QByteArray bytes;
    std::exception_ptr failed;
    try {
        bytes = co_await result->wait();
    } catch (...) {
        failed = std::current_exception();
    }
    camera->stop();
    if (failed)
        std::rethrow_exception(failed);
    co_return bytes;
}

QCoro::Task<void> QtCameraBackend::recordClip(QString deviceId, qint64 durationMs, bool includeAudio, QString outPath)
{
    std::function<std::optional<QCameraDevice>()> find = [deviceId] { return deviceById(deviceId); };
    const std::optional<QCameraDevice> device = co_await MediaDeviceThread::run(std::move(find));
    if (!device)
        throw NodeCommandError(QStringLiteral("Camera unavailable"));
    auto camera = std::make_unique<QCamera>(*device);
    auto recorder = std::make_unique<QMediaRecorder>();
    std::unique_ptr<QAudioInput> audio;
    QMediaCaptureSession session;
    session.setCamera(camera.get());
    if (includeAudio) {
        audio = std::make_unique<QAudioInput>();
        session.setAudioInput(audio.get());
    }
    session.setRecorder(recorder.get());
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    if (includeAudio)
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    recorder->setMediaFormat(format);
    recorder->setQuality(QMediaRecorder::NormalQuality);
    recorder->setOutputLocation(QUrl::fromLocalFile(outPath));
    auto done = AsyncPromise<bool>::create();
    QObject::connect(recorder.get(), &QMediaRecorder::recorderStateChanged, recorder.get(),
        [done](QMediaRecorder::RecorderState state) {
            if (state == QMediaRecorder::StoppedState && !done->isSettled())
                done->resolve(true);
        });
    QObject::connect(recorder.get(), &QMediaRecorder::errorOccurred, recorder.get(),
        [done](QMediaRecorder::Error, const QString &text) {
            if (!done->isSettled())
                done->reject(NodeCommandError(text));
        });
    // The length is a timer stopping the recorder: reaching it is success.
    QTimer stop;
    stop.setSingleShot(true);
    auto *recorderRaw = recorder.get();
    QObject::connect(&stop, &QTimer::timeout, recorder.get(), [recorderRaw] { recorderRaw->stop(); });
    camera->start();
    co_await QCoro::sleepFor(warmUp);
    recorder->record();
    stop.start(int(durationMs));
    std::exception_ptr failed;
    try {
        co_await done->wait();
    } catch (...) {
        failed = std::current_exception();
    }
    camera->stop();
    if (failed)
        std::rethrow_exception(failed);
}

// ---- the service ----

CameraCaptureService::CameraCaptureService(
    std::shared_ptr<CameraBackend> backend, Sleep sleep, ClipExportOptions exportOptions)
    : m_backend(std::move(backend))
    , m_sleep(sleep ? std::move(sleep)
                    : Sleep([](std::chrono::milliseconds ms) -> QCoro::Task<void> { co_await QCoro::sleepFor(ms); }))
    , m_exportOptions(std::move(exportOptions))
    , m_logger(Logger::make(QStringLiteral("camera")))
{
}

QCoro::Task<QList<CameraDeviceInfo>> CameraCaptureService::listDevices()
{
    // The first enumeration starts the media back end: off the main thread.
    std::shared_ptr<CameraBackend> backend = m_backend;
    std::function<QList<CameraDeviceInfo>()> list = [backend] { return backend->listDevices(); };
    QList<CameraDeviceInfo> devices = co_await MediaDeviceThread::run(std::move(list));
    co_return devices;
}

QCoro::Task<bool> CameraCaptureService::hasMicrophone()
{
    std::shared_ptr<CameraBackend> backend = m_backend;
    std::function<bool()> ask = [backend] { return backend->hasMicrophone(); };
    const bool present = co_await MediaDeviceThread::run(std::move(ask));
    co_return present;
}

QCoro::Task<std::optional<CameraDeviceInfo>> CameraCaptureService::pickCamera(
    std::optional<VantrelCameraFacing> facing, QString deviceId)
{
    const QList<CameraDeviceInfo> devices = co_await listDevices();
    if (!deviceId.isEmpty()) {
        for (const CameraDeviceInfo &device : devices)
            if (device.id == deviceId)
                co_return device;
    }
    const QString wanted = facing == VantrelCameraFacing::back ? QStringLiteral("back") : QStringLiteral("front");
    for (const CameraDeviceInfo &device : devices)
        if (device.position == wanted)
            co_return device;
    if (!devices.isEmpty())
        co_return devices.first();
    co_return std::nullopt;
}

QCoro::Task<CameraSnapResult> CameraCaptureService::snap(std::optional<VantrelCameraFacing> facing,
    std::optional<qint64> maxWidth, std::optional<double> quality, std::optional<QString> deviceId, qint64 delayMs)
{
    const qint64 delay = std::clamp<qint64>(delayMs, 0, 10000);
    const std::optional<CameraDeviceInfo> camera = co_await pickCamera(facing, deviceId.value_or(QString()).trimmed());
    if (!camera)
        throw NodeCommandError(QStringLiteral("Camera unavailable"));
    Sleep sleep = m_sleep;
    co_await sleep(warmUp);
    if (delay >= 1)
        co_await sleep(std::chrono::milliseconds(delay));
    std::shared_ptr<CameraBackend> backend = m_backend;
    const QByteArray raw = co_await backend->capturePhoto(camera->id);
    if (raw.isEmpty())
        throw NodeCommandError(QStringLiteral("Photo data empty"));
    try {
        const JPEGTranscodeResult jpeg = JPEGTranscoder::transcodeToJPEG(
            raw, (maxWidth && *maxWidth > 0) ? *maxWidth : 1600, quality.value_or(0.9), snapMaxBytes);
        co_return CameraSnapResult { jpeg.data, jpeg.width, jpeg.height };
    } catch (const JPEGTranscodeError &e) {
        throw NodeCommandError(e.description());
    }
}

QCoro::Task<CameraClipResult> CameraCaptureService::clip(std::optional<VantrelCameraFacing> facing,
    std::optional<qint64> durationMs, bool includeAudio, std::optional<QString> deviceId,
    std::optional<QString> outPath)
{
    const qint64 duration = CaptureRateLimits::clampDurationMs(durationMs, 3000, 250, 60000);
    const std::optional<CameraDeviceInfo> camera = co_await pickCamera(facing, deviceId.value_or(QString()).trimmed());
    if (!camera)
        throw NodeCommandError(QStringLiteral("Camera unavailable"));
    if (includeAudio) {
        const bool microphone = co_await hasMicrophone(); // named first (docs/coroutines.md, rule 5)
        if (!microphone)
            throw NodeCommandError(QStringLiteral("Microphone unavailable"));
    }
    QString error;
    const std::optional<QString> recording
        = CaptureFiles::newPath(QStringLiteral("vantrel-camera-"), QStringLiteral(".mov"), &error);
    if (!recording)
        throw NodeCommandError(error);
    QString path;
    if (outPath && !outPath->trimmed().isEmpty()) {
        path = *outPath;
    } else {
        const std::optional<QString> made
            = CaptureFiles::newPath(QStringLiteral("vantrel-camera-"), QStringLiteral(".mp4"), &error);
        if (!made)
            throw NodeCommandError(error);
        path = *made;
    }
    QFile::remove(path);
    std::shared_ptr<CameraBackend> backend = m_backend;
    const ClipExportOptions exportOptions = m_exportOptions;
    QString failure;
    try {
        co_await backend->recordClip(camera->id, duration, includeAudio, *recording);
    } catch (const NodeCommandError &e) {
        failure = e.description();
        m_logger.error(QStringLiteral("camera record failed: ") + failure);
    }
    if (failure.isEmpty()) {
        try {
            co_await exportToMP4(*recording, path, exportOptions);
        } catch (const NodeCommandError &e) {
            failure = e.description();
        }
    }
    // The recording is only the export's input.
    QFile::remove(*recording);
    if (!failure.isEmpty()) {
        QFile::remove(path);
        throw NodeCommandError(failure);
    }
    CaptureFiles::makePrivate(path);
    co_return CameraClipResult { path, duration, includeAudio };
}

QStringList CameraCaptureService::exportArguments(const QString &inputPath, const QString &outputPath, bool copyStreams)
{
    // "file:" keeps a name with a colon from being read as another protocol.
    QStringList args { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"), QStringLiteral("file:") + inputPath };
    if (copyStreams)
        args << QStringLiteral("-c") << QStringLiteral("copy");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("veryfast") << QStringLiteral("-crf") << QStringLiteral("23")
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a")
             << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k");
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f") << QStringLiteral("mp4")
         << QStringLiteral("file:") + outputPath;
    return args;
}

QCoro::Task<void> CameraCaptureService::exportToMP4(QString inputPath, QString outputPath, ClipExportOptions options)
{
    // The streams are copied as recorded; only when the container cannot take them as they are
    // is the movie encoded again (H.264 and AAC at a medium quality).
    // A program that cannot start never reports "started": look for it first.
    if (QStandardPaths::findExecutable(options.ffmpeg).isEmpty()) {
        QFile::remove(outputPath);
        throw NodeCommandError(QStringLiteral("Failed to create export session"));
    }
    QString failure;
    for (const bool copyStreams : { true, false }) {
        QFile::remove(outputPath);
        auto process = std::make_unique<QProcess>();
        process->setProgram(options.ffmpeg);
        process->setArguments(exportArguments(inputPath, outputPath, copyStreams));
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setStandardOutputFile(QProcess::nullDevice());
        const bool started = co_await qCoro(*process).start();
        if (!started) {
            QFile::remove(outputPath);
            throw NodeCommandError(QStringLiteral("Failed to create export session"));
        }
        const bool finished = co_await qCoro(*process).waitForFinished(options.timeLimit);
        if (!finished) {
            process->kill();
            co_await qCoro(*process).waitForFinished(std::chrono::milliseconds(2000));
            QFile::remove(outputPath);
            throw NodeCommandError(QStringLiteral("clip export did not finish"));
        }
        if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0
            && QFileInfo(outputPath).size() > 0)
            co_return;
        const QString reason = lastLine(process->readAllStandardError());
        failure = reason.isEmpty() ? QStringLiteral("clip export failed (exit %1)").arg(process->exitCode())
                                   : QStringLiteral("clip export failed: ") + reason;
    }
    QFile::remove(outputPath);
    throw NodeCommandError(failure);
}

MacNodeRuntime::Handler CameraCaptureService::handler(
    std::shared_ptr<CameraCaptureService> service, std::shared_ptr<UserDefaults> defaults)
{
    return [service, defaults](BridgeInvokeRequest request) -> QCoro::Task<BridgeInvokeResponse> {
        const std::shared_ptr<UserDefaults> store = defaults ? defaults : UserDefaults::standard();
        if (!store->storedBool(AppDefaultsKeys::cameraEnabled).value_or(false))
            co_return MacNodeRuntime::failure(request.id, VantrelNodeErrorCode::unavailable,
                QStringLiteral("CAMERA_DISABLED: enable Camera in Settings"));
        const std::optional<VantrelCameraCommand> command
            = protocol::enumFromRaw<VantrelCameraCommand>(request.command);
        if (command == VantrelCameraCommand::snap) {
            VantrelCameraSnapParams params;
            try {
                params = MacNodeRuntime::decodeParams<VantrelCameraSnapParams>(request.paramsJSON);
            } catch (const NodeCommandError &) {
                params = {};
            }
            const CameraSnapResult shot = co_await service->snap(params.facing, params.maxWidth, params.quality,
                params.deviceId, std::clamp<qint64>(params.delayMs.value_or(2000), 0, 10000));
            const CameraSnapPayload payload { params.format == VantrelCameraImageFormat::jpeg ? QStringLiteral("jpeg")
                                                                                              : QStringLiteral("jpg"),
                QString::fromLatin1(shot.jpeg.toBase64()), shot.width, shot.height };
            co_return MacNodeRuntime::success(request.id, MacNodeRuntime::encodePayload(payload));
        }
        if (command == VantrelCameraCommand::clip) {
            VantrelCameraClipParams params;
            try {
                params = MacNodeRuntime::decodeParams<VantrelCameraClipParams>(request.paramsJSON);
            } catch (const NodeCommandError &) {
                params = {};
            }
            const CameraClipResult clip = co_await service->clip(
                params.facing, params.durationMs, params.includeAudio.value_or(true), params.deviceId, std::nullopt);
            QFile file(clip.path);
            const bool opened = file.open(QIODevice::ReadOnly);
            const QByteArray bytes = opened ? file.readAll() : QByteArray();
            const QString readError = file.errorString();
            file.close();
            QFile::remove(clip.path);
            if (!opened)
                throw NodeCommandError(readError);
            const CameraClipPayload payload { QStringLiteral("mp4"), QString::fromLatin1(bytes.toBase64()),
                clip.durationMs, clip.hasAudio };
            co_return MacNodeRuntime::success(request.id, MacNodeRuntime::encodePayload(payload));
        }
        const QList<CameraDeviceInfo> devices = co_await service->listDevices();
        co_return MacNodeRuntime::success(request.id, MacNodeRuntime::encodePayload(CameraListPayload { devices }));
    };
}

} // namespace vantrel
