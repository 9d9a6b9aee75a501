// The ScreenCast backend of the tests' headless Wayland desktop, in place of
// xdg-desktop-portal-wlr's: Debian 12's (0.7) cannot share an output of a compositor that renders
// without a GPU, since it insists on a DMA-BUF format that software rendering never offers
// ("unable to receive a valid format from wlr_screencopy"). The portal itself
// (xdg-desktop-portal), PipeWire and the client side stay real: this implements the backend
// interface the portal calls (org.freedesktop.impl.portal.ScreenCast) and, while a session is
// started, streams the real output into PipeWire as a video source, as the wlroots backend
// does: frames taken with grim (wlr-screencopy into shared memory, which works without a GPU),
// offered 30 times a second in buffers of PipeWire's own. (GStreamer's pipewiresink of
// Debian 12 crashes now and then as the client connects; a stream of our own does not.)
//
// Usage: screen-cast-standin [--refuse]
// With --refuse, Start answers as a user declining the desktop's dialog (response 1).
// Needs the desktop's session bus, WAYLAND_DISPLAY and XDG_RUNTIME_DIR in its environment.

#include "StandInDesktopPortal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QMutex>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <signal.h>
#include <unistd.h>

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// SIGTERM (the desktop ending) ends the event loop, so the streams stop with the backend.
int termPipe[2] = { -1, -1 };

void onTerm(int)
{
    const char byte = 1;
    if (::write(termPipe[1], &byte, 1) < 0)
        return;
}

struct Frame
{
    int width = 0;
    int height = 0;
    QByteArray bgrx; // width * 4 bytes a row
};

// grim's binary PPM ("P6 <width> <height> 255" and RGB rows) as BGRx rows.
std::optional<Frame> fromPpm(const QByteArray &ppm)
{
    QList<QByteArray> fields;
    qsizetype at = 0;
    while (fields.size() < 4 && at < ppm.size()) {
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        const qsizetype start = at;
        while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        fields.append(ppm.mid(start, at - start));
    }
    ++at; // the one white-space character before the pixels
    if (fields.size() < 4 || fields[0] != "P6" || fields[3] != "255")
        return std::nullopt;
    const int width = fields[1].toInt();
    const int height = fields[2].toInt();
    const qsizetype pixels = qsizetype(width) * height;
    if (pixels <= 0 || ppm.size() - at < pixels * 3)
        return std::nullopt;
    QByteArray bgrx(pixels * 4, Qt::Uninitialized);
    const auto *rgb = reinterpret_cast<const uchar *>(ppm.constData() + at);
    auto *out = reinterpret_cast<uchar *>(bgrx.data());
    for (qsizetype i = 0; i < pixels; ++i) {
        out[i * 4] = rgb[i * 3 + 2];
        out[i * 4 + 1] = rgb[i * 3 + 1];
        out[i * 4 + 2] = rgb[i * 3];
        out[i * 4 + 3] = 0xff;
    }
    return Frame { width, height, bgrx };
}

std::optional<Frame> grabOutput()
{
    QProcess grim;
    grim.start(q("grim"), { q("-t"), q("ppm"), q("-") });
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return std::nullopt;
    return fromPpm(grim.readAllStandardOutput());
}

// One PipeWire video source of the output's frames, driven at 30 frames a second. The
// PipeWire side runs on its own thread; the newest frame is handed over under a lock.
class ScreenStream
{
public:
    static constexpr int rate = 30;

    explicit ScreenStream(Frame first)
        : m_width(first.width)
        , m_height(first.height)
        , m_frame(std::move(first.bgrx))
    {
        m_loop = pw_thread_loop_new("screen-cast-standin", nullptr);
        pw_thread_loop_lock(m_loop);
        pw_thread_loop_start(m_loop);
        static const pw_stream_events events = [] {
            pw_stream_events e {};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &ScreenStream::stateChanged;
            e.param_changed = &ScreenStream::paramChanged;
            e.process = &ScreenStream::process;
            return e;
        }();
        m_name = QStringLiteral("vantrel-test-screen-%1").arg(quintptr(this), 0, 16).toUtf8();
        m_stream = pw_stream_new_simple(pw_thread_loop_get_loop(m_loop), "vantrel-test-screen",
            pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, m_name.constData(),
                "session.suspend-timeout-seconds", "0", nullptr),
            &events, this);
        uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_rectangle size = SPA_RECTANGLE(uint32_t(m_width), uint32_t(m_height));
        const spa_fraction framerate = SPA_FRACTION(uint32_t(rate), 1);
        const spa_pod *format = static_cast<const spa_pod *>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
                SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&framerate)));
        pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
        m_timer = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), &ScreenStream::tick, this);
        timespec interval { 0, 1000000000L / rate };
        pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_timer, &interval, &interval, false);
        pw_thread_loop_unlock(m_loop);
    }
    ~ScreenStream()
    {
        pw_thread_loop_lock(m_loop);
        pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_timer);
        pw_stream_destroy(m_stream);
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        pw_thread_loop_destroy(m_loop);
    }
    ScreenStream(const ScreenStream &) = delete;
    ScreenStream &operator=(const ScreenStream &) = delete;

    // The stream's node once PipeWire has made it; 0 before.
    quint32 node() const { return m_node.load(); }

    // A newer frame of the same size; one of another size is dropped.
    void offer(Frame frame)
    {
        if (frame.width != m_width || frame.height != m_height)
            return;
        QMutexLocker lock(&m_mutex);
        m_frame = std::move(frame.bgrx);
    }

private:
    static void stateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
    {
        auto *self = static_cast<ScreenStream *>(data);
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
            self->m_node = pw_stream_get_node_id(self->m_stream);
    }

    static void paramChanged(void *data, uint32_t id, const spa_pod *param)
    {
        auto *self = static_cast<ScreenStream *>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        const int stride = self->m_width * 4;
        uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod *buffers = static_cast<const spa_pod *>(spa_pod_builder_add_object(&builder,
            SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(stride * self->m_height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        pw_stream_update_params(self->m_stream, &buffers, 1);
    }

    static void tick(void *data, uint64_t)
    {
        auto *self = static_cast<ScreenStream *>(data);
        pw_stream_trigger_process(self->m_stream);
    }

    static void process(void *data)
    {
        auto *self = static_cast<ScreenStream *>(data);
        pw_buffer *buffer = pw_stream_dequeue_buffer(self->m_stream);
        if (!buffer)
            return;
        spa_data &plane = buffer->buffer->datas[0];
        const uint32_t stride = uint32_t(self->m_width) * 4;
        const uint32_t size = stride * uint32_t(self->m_height);
        if (plane.data && plane.maxsize >= size) {
            QMutexLocker lock(&self->m_mutex);
            std::memcpy(plane.data, self->m_frame.constData(), size);
            plane.chunk->offset = 0;
            plane.chunk->stride = int32_t(stride);
            plane.chunk->size = size;
        } else {
            plane.chunk->size = 0;
        }
        pw_stream_queue_buffer(self->m_stream, buffer);
    }

    int m_width;
    int m_height;
    QMutex m_mutex;
    QByteArray m_frame;
    QByteArray m_name;
    std::atomic<quint32> m_node { 0 };
    pw_thread_loop *m_loop = nullptr;
    pw_stream *m_stream = nullptr;
    spa_source *m_timer = nullptr;
};

class ScreenCastBackend final : public QDBusVirtualObject
{
public:
    explicit ScreenCastBackend(bool refuse)
        : m_refuse(refuse)
    {
        // New frames for the streams while any runs: one grim after the other.
        m_grab.setSingleShot(true);
        m_grab.setInterval(1000 / ScreenStream::rate);
        QObject::connect(&m_grab, &QTimer::timeout, &m_grab, [this] {
            if (m_streams.empty())
                return;
            if (std::optional<Frame> frame = grabOutput())
                for (auto &[session, stream] : m_streams)
                    stream->offer(*frame);
            m_grab.start();
        });
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QDBusConnection bus = connection;
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (message.interface() == q("org.freedesktop.DBus.Properties") && member == q("Get")) {
            const QString name = arguments.value(1).toString();
            const uint value = name == q("version") ? 4 : name == q("AvailableCursorModes") ? 1 | 2 : 1;
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (message.interface() == q("org.freedesktop.impl.portal.Session") && member == q("Close")) {
            m_streams.erase(message.path());
            bus.send(message.createReply());
            return true;
        }
        if (message.interface() != q("org.freedesktop.impl.portal.ScreenCast"))
            return false;
        const QString session = arguments.value(1).value<QDBusObjectPath>().path();
        QVariantMap results;
        uint response = 0;
        if (member == q("Start")) {
            if (m_refuse) {
                response = 1;
            } else if (const quint32 node = startStream(session)) {
                results.insert(q("streams"),
                    QVariant::fromValue(
                        QList<vantrel::test::StandInPortalStream> { { node, { { q("source_type"), 1u } } } }));
            } else {
                response = 2;
            }
        }
        bus.send(message.createReply({ response, results }));
        return true;
    }

private:
    // The new stream's node, once PipeWire has made it; 0 when it could not be.
    quint32 startStream(const QString &session)
    {
        std::optional<Frame> first = grabOutput();
        if (!first)
            return 0;
        auto stream = std::make_unique<ScreenStream>(std::move(*first));
        const QDeadlineTimer deadline(10000);
        while (!stream->node() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const quint32 node = stream->node();
        if (!node)
            return 0;
        m_streams[session] = std::move(stream);
        m_grab.start();
        return node;
    }

    bool m_refuse;
    QTimer m_grab;
    std::map<QString, std::unique_ptr<ScreenStream>> m_streams;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (::pipe(termPipe) != 0)
        return 1;
    QSocketNotifier term(termPipe[0], QSocketNotifier::Read);
    QObject::connect(&term, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    ::signal(SIGTERM, onTerm);
    pw_init(&argc, &argv);
    qDBusRegisterMetaType<vantrel::test::StandInPortalStream>();
    qDBusRegisterMetaType<QList<vantrel::test::StandInPortalStream>>();
    int status = 0;
    {
        ScreenCastBackend backend(QCoreApplication::arguments().contains(q("--refuse")));
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerVirtualObject(q("/org/freedesktop/portal/desktop"), &backend, QDBusConnection::SubPath)
            || !bus.registerService(q("org.freedesktop.impl.portal.desktop.vantreltest"))) {
            QTextStream(stderr) << "screen-cast-standin: cannot serve on the session bus: " << bus.lastError().message()
                                << Qt::endl;
            return 1;
        }
        status = app.exec();
        bus.unregisterObject(q("/org/freedesktop/portal/desktop"), QDBusConnection::UnregisterTree);
    }
    pw_deinit();
    return status;
}
