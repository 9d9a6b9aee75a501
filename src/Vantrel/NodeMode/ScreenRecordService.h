#pragma once
// "screen.record": records one screen for a bounded time into an MPEG-4 movie (H.264 video,
// AAC sound on request) and answers it as Base64.
//
// Qt has no screen capture here, so the recording is an ffmpeg child process grabbing the X
// display (x11grab) behind ScreenRecorder. Sound comes from the default PulseAudio source when
// asked and a sound server answers; without one the movie is recorded without sound. On a
// Wayland session the recorder is PortalScreenRecorder (the desktop's ScreenCast portal).
//
// A failed recording deletes whatever part of the file was written.

#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "VantrelKit/NodeCommands/ScreenCommands.h"

#include <QRect>

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel {

using MacNodeScreenRecordParams = VantrelScreenRecordParams;

struct ScreenRecorderJob
{
    QString display; // the X display, ":99" (on Wayland, the compositor's socket name)
    QRect area; // in the display's coordinates; even width and height
    qint64 durationMs = 0;
    double fps = 10;
    bool includeAudio = false;
    QString outPath;
};

class ScreenRecorder
{
public:
    virtual ~ScreenRecorder() = default;
    // Writes the movie; throws NodeCommandError with the reason. Returns whether it has sound.
    virtual QCoro::Task<bool> record(ScreenRecorderJob job) = 0;
};

struct FfmpegScreenRecorderOptions
{
    QString ffmpeg = QStringLiteral("ffmpeg");
    // Past the recording's own length before the child is stopped as hung.
    std::chrono::milliseconds grace { 15000 };
    // Whether a sound server answers; none: soundServerAnswers().
    std::function<QCoro::Task<bool>()> soundServerAvailable;
};

class FfmpegScreenRecorder final : public ScreenRecorder
{
public:
    using Options = FfmpegScreenRecorderOptions;
    FfmpegScreenRecorder();
    explicit FfmpegScreenRecorder(Options options);
    QCoro::Task<bool> record(ScreenRecorderJob job) override;

    static QStringList arguments(const ScreenRecorderJob &job, bool withSound);
    // Whether the PulseAudio server this process would use takes a connection on its socket.
    static QCoro::Task<bool> soundServerAnswers();

private:
    Options m_options;
};

class ScreenRecordService
{
public:
    struct Dependencies
    {
        std::shared_ptr<ScreenRecorder> recorder;
        // The screens' areas in a stable order (left to right, then top to bottom).
        std::function<QList<QRect>()> screens;
        // The X display (Wayland: the compositor's); empty: none (recording fails).
        std::function<QString()> display;
    };
    static Dependencies live();

    explicit ScreenRecordService(Dependencies dependencies);

    // Clamps the duration (10000 ms; 250 ... 60000) and rate (10; 1 ... 60); throws
    // NodeCommandError. The caller owns the returned file.
    QCoro::Task<MacNodeScreenRecording> record(std::optional<qint64> screenIndex, std::optional<qint64> durationMs,
        std::optional<double> fps, std::optional<bool> includeAudio, std::optional<QString> outPath);

    // The runtime's "screen.record" handler.
    static MacNodeRuntime::Handler handler(std::shared_ptr<ScreenRecordService> service);

private:
    Dependencies m_deps;
    Logger m_logger;
};

} // namespace vantrel
