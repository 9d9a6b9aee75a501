#pragma once
// Screen recording on Wayland, where only the desktop may capture the screen: the ScreenCast
// portal asks the user (its own consent dialog, where the user also picks the monitor) and
// hands over a PipeWire stream, which GStreamer encodes into the same MPEG-4 movie as the X
// road: H.264 at the job's rate and size, for the job's duration.
//
// The portal exchange: CreateSession, SelectSources (one monitor, the pointer drawn in when the
// portal can), Start (the consent), OpenPipeWireRemote (a PipeWire connection limited to that
// stream). gst-launch-1.0 runs as a child with that connection's descriptor (pipewiresrc
// fd=…, path=<node>), stops itself after the job's number of frames and finishes the file;
// the session is closed once the child has ended, whichever way.
//
// A refusal in the consent dialog fails with "PERMISSION_MISSING: screenRecording". Sound, when
// asked for and a sound server answers, comes from its default source as on the X road.

#include "Vantrel/NodeMode/ScreenRecordService.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

struct PortalScreenRecorderOptions
{
    QString gstLaunch = QStringLiteral("gst-launch-1.0");
    // Past the recording's own length before the child is stopped as hung.
    std::chrono::milliseconds grace { 15000 };
    // How long the user may take over the desktop's consent dialog.
    std::chrono::milliseconds consentLimit { std::chrono::minutes(2) };
    // The session bus unless given.
    std::optional<QDBusConnection> bus;
    // Whether a sound server answers; none: FfmpegScreenRecorder::soundServerAnswers().
    std::function<QCoro::Task<bool>()> soundServerAvailable;
};

class PortalScreenRecorder final : public ScreenRecorder
{
public:
    using Options = PortalScreenRecorderOptions;
    PortalScreenRecorder();
    explicit PortalScreenRecorder(Options options);
    QCoro::Task<bool> record(ScreenRecorderJob job) override;

    // gst-launch-1.0's arguments: the stream `node` read through the PipeWire connection `fd`,
    // at the job's rate (frames repeated or dropped to hold it) and size, frameCount() frames
    // long; with the default sound source when `withSound`.
    static QStringList arguments(const ScreenRecorderJob &job, int fd, quint32 node, bool withSound);
    // The job's length in frames at its rate, at least one.
    static qint64 frameCount(const ScreenRecorderJob &job);

    static inline const QString permissionMissing = QStringLiteral("PERMISSION_MISSING: screenRecording");

private:
    Options m_options;
};

} // namespace vantrel
