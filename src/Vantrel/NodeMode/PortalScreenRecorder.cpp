#include "Vantrel/NodeMode/PortalScreenRecorder.h"

#include "Vantrel/Platform/XdgDesktopPortal.h"

#include <QCoro/QCoroProcess>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <signal.h>

namespace vantrel {

namespace {

// SelectSources: a monitor, not a window; the pointer drawn into the frames.
constexpr uint monitorSource = 1;
constexpr uint embeddedCursor = 2;

// The first stream's PipeWire node in Start's "streams" (a(ua{sv})).
std::optional<quint32> firstStreamNode(const QVariant &streams)
{
    if (streams.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = streams.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return std::nullopt;
    std::optional<quint32> node;
    argument.beginArray();
    while (!argument.atEnd()) {
        quint32 id = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> id >> properties;
        argument.endStructure();
        if (!node)
            node = id;
    }
    argument.endArray();
    return node;
}

QString handleText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// The line gst-launch prints for the error that stopped it.
QString errorLine(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("ERROR:"))
            return QString::fromUtf8(line.mid(6).trimmed());
    }
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
}

// What a portal step that did not succeed means for the caller.
[[noreturn]] void failStep(const PortalResponse &response, const QString &step)
{
    if (response.refused())
        throw NodeCommandError(PortalScreenRecorder::permissionMissing);
    throw NodeCommandError(
        QStringLiteral("screen recording through the desktop portal failed (%1): %2").arg(step, response.error));
}

// The portal session lives until the recording has ended, however it ends.
struct SessionCloser
{
    XdgDesktopPortal &portal;
    QString handle;
    ~SessionCloser() { portal.closeSession(handle); }
};

} // namespace

PortalScreenRecorder::PortalScreenRecorder()
    : PortalScreenRecorder(Options {})
{
}

PortalScreenRecorder::PortalScreenRecorder(Options options)
    : m_options(std::move(options))
{
}

qint64 PortalScreenRecorder::frameCount(const ScreenRecorderJob &job)
{
    const int rate = std::max(1, int(std::lround(job.fps)));
    return std::max<qint64>(1, std::llround(double(job.durationMs) * rate / 1000.0));
}

QStringList PortalScreenRecorder::arguments(const ScreenRecorderJob &job, int fd, quint32 node, bool withSound)
{
    const int rate = std::max(1, int(std::lround(job.fps)));
    // A still screen yields no new frames: the source repeats the last one at the job's rate,
    // so the movie lasts as long as asked however little moves.
    const int keepAliveMs = std::max(1, 1000 / rate);
    const QString bang = QStringLiteral("!");
    QStringList args { QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("mp4mux"), QStringLiteral("name=mux"),
        QStringLiteral("faststart=true"), bang, QStringLiteral("filesink"), QStringLiteral("location=") + job.outPath };
    args << QStringLiteral("pipewiresrc") << QStringLiteral("fd=%1").arg(fd) << QStringLiteral("path=%1").arg(node)
         << QStringLiteral("do-timestamp=true") << QStringLiteral("always-copy=true")
         << QStringLiteral("keepalive-time=%1").arg(keepAliveMs) << bang << QStringLiteral("videorate") << bang
         << QStringLiteral("video/x-raw,framerate=%1/1").arg(rate) << bang << QStringLiteral("identity")
         << QStringLiteral("eos-after=%1").arg(frameCount(job)) << bang << QStringLiteral("videoconvert") << bang
         << QStringLiteral("videoscale") << QStringLiteral("add-borders=true") << bang
         << QStringLiteral("video/x-raw,format=I420,width=%1,height=%2,pixel-aspect-ratio=1/1")
                .arg(job.area.width())
                .arg(job.area.height())
         << bang << QStringLiteral("x264enc") << QStringLiteral("speed-preset=ultrafast")
         << QStringLiteral("tune=zerolatency") << QStringLiteral("key-int-max=%1").arg(rate * 2) << bang
         << QStringLiteral("h264parse") << bang << QStringLiteral("mux.");
    if (withSound) {
        // The default source in 10 ms buffers, as many as the recording is long, so the sound
        // track ends with the picture; AAC, one channel at 44.1 kHz and 96 kbit/s as on X.
        const qint64 buffers = std::max<qint64>(1, (job.durationMs + 9) / 10);
        args << QStringLiteral("pulsesrc") << QStringLiteral("do-timestamp=true")
             << QStringLiteral("provide-clock=false") << QStringLiteral("latency-time=10000")
             << QStringLiteral("num-buffers=%1").arg(buffers) << bang << QStringLiteral("audioconvert") << bang
             << QStringLiteral("audioresample") << bang << QStringLiteral("audio/x-raw,rate=44100,channels=1") << bang
             << QStringLiteral("voaacenc") << QStringLiteral("bitrate=96000") << bang << QStringLiteral("aacparse")
             << bang << QStringLiteral("mux.");
    }
    return args;
}

QCoro::Task<bool> PortalScreenRecorder::record(ScreenRecorderJob job)
{
    bool withSound = false;
    if (job.includeAudio) {
        auto check = m_options.soundServerAvailable ? m_options.soundServerAvailable
                                                    : std::function(&FfmpegScreenRecorder::soundServerAnswers);
        withSound = co_await check();
    }
    XdgDesktopPortal portal(m_options.bus.value_or(QDBusConnection::sessionBus()));
    const QString castInterface = XdgDesktopPortal::screenCastInterface;
    const auto limit = m_options.consentLimit;

    // Arguments are named first (docs/coroutines.md, rule 2).
    const QVariantMap sessionOptions { { QStringLiteral("session_handle_token"), XdgDesktopPortal::newToken() } };
    const QVariantList noArguments;
    const QVariantMap noOptions;
    const PortalResponse created
        = co_await portal.request(castInterface, QStringLiteral("CreateSession"), noArguments, sessionOptions, limit);
    if (created.status != PortalResponse::Status::success)
        failStep(created, QStringLiteral("session"));
    const QString session = handleText(created.results.value(QStringLiteral("session_handle")));
    if (session.isEmpty())
        throw NodeCommandError(QStringLiteral("screen recording through the desktop portal failed: no session"));
    SessionCloser closer { portal, session };
    const QVariant sessionPath = QVariant::fromValue(QDBusObjectPath(session));

    QVariantMap sources { { QStringLiteral("types"), monitorSource }, { QStringLiteral("multiple"), false } };
    const std::optional<QVariant> cursors
        = co_await portal.property(castInterface, QStringLiteral("AvailableCursorModes"));
    if (cursors && (cursors->toUInt() & embeddedCursor))
        sources.insert(QStringLiteral("cursor_mode"), embeddedCursor);
    const QVariantList sessionArgument { sessionPath };
    const PortalResponse selected
        = co_await portal.request(castInterface, QStringLiteral("SelectSources"), sessionArgument, sources, limit);
    if (selected.status != PortalResponse::Status::success)
        failStep(selected, QStringLiteral("sources"));

    const QVariantList startArguments { sessionPath, QString() };
    const PortalResponse started
        = co_await portal.request(castInterface, QStringLiteral("Start"), startArguments, noOptions, limit);
    if (started.status != PortalResponse::Status::success)
        failStep(started, QStringLiteral("start"));
    const std::optional<quint32> node = firstStreamNode(started.results.value(QStringLiteral("streams")));
    if (!node)
        throw NodeCommandError(QStringLiteral("screen recording through the desktop portal failed: no stream"));

    const QVariantList remoteArguments { sessionPath, noOptions };
    const QDBusMessage remote
        = co_await portal.call(castInterface, QStringLiteral("OpenPipeWireRemote"), remoteArguments);
    const QDBusUnixFileDescriptor descriptor = remote.type() == QDBusMessage::ReplyMessage
        ? remote.arguments().value(0).value<QDBusUnixFileDescriptor>()
        : QDBusUnixFileDescriptor();
    if (!descriptor.isValid())
        throw NodeCommandError(QStringLiteral("screen recording through the desktop portal failed: no PipeWire "
                                              "connection (%1)")
                                   .arg(remote.errorMessage()));

    // The descriptor is kept from other children (close-on-exec) and handed to this one alone.
    const int fd = descriptor.fileDescriptor();
    auto process = std::make_unique<QProcess>();
    process->setProgram(m_options.gstLaunch);
    process->setArguments(arguments(job, fd, *node, withSound));
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setChildProcessModifier([fd] { ::fcntl(fd, F_SETFD, 0); });
    const bool launched = co_await qCoro(*process).start();
    if (!launched)
        throw NodeCommandError(
            QStringLiteral("screen recording needs GStreamer's gst-launch-1.0: ") + process->errorString());
    const auto deadline = std::chrono::milliseconds(job.durationMs) + m_options.grace;
    bool finished = co_await qCoro(*process).waitForFinished(deadline);
    if (!finished) {
        // An interrupt makes gst-launch end the stream and finish the file (-e); then it goes.
        ::kill(pid_t(process->processId()), SIGINT);
        finished = co_await qCoro(*process).waitForFinished(std::chrono::milliseconds(5000));
        if (!finished) {
            process->kill();
            co_await qCoro(*process).waitForFinished(std::chrono::milliseconds(2000));
        }
        throw NodeCommandError(QStringLiteral("screen recording did not finish"));
    }
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        const QString reason = errorLine(process->readAll());
        throw NodeCommandError(reason.isEmpty()
                ? QStringLiteral("screen recording failed (exit %1)").arg(process->exitCode())
                : QStringLiteral("screen recording failed: ") + reason);
    }
    co_return withSound;
}

} // namespace vantrel
