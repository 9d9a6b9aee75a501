// Talk mode through its real audio paths, on a PulseAudio daemon of the benchmark's own: the
// default input is a pipe source fed by a child process at real-time pace (as a microphone's
// driver would, so the CPU time is the listener's own) and the default output a null sink.
//
// Listening: the runtime as the app makes it (pocketsphinx with the open dictation model, Qt
// Multimedia capture) listens to the voice wake benchmark's 60 s scenes. The development
// gateway on loopback answers "talk.config" and refuses "chat.send", so each utterance that
// ends goes back to listening at once, as after a reply; its few loopback requests count in
// the process's CPU time. Reported: CPU time over the scene as a share of one core (target:
// at most 5 % for the quiet room with 15 % speech) and the utterances ended.
//
// First PCM bytes: a loopback HTTP server plays the speech service and answers the streaming
// request with chunked PCM at once. Reported: the time from the request to the first samples
// written to the audio sink, and, as the player measures it, from the arrival of the first
// bytes to their being written (target: at most 100 ms).
//
// Orb: the talk overlay panel on screen (offscreen platform), animating with its own frame
// timer for 5 s per phase, the level moving every 50 ms while listening as the runtime sends
// it. Reported: process CPU time as a share of one core, and frames painted per second.

#include "BenchLogging.h"
#include "Vantrel/Platform/ElevenLabsClient.h"
#include "Vantrel/Platform/QtStreamingAudioPlayers.h"
#include "Vantrel/Talk/TalkModeRuntime.h"
#include "Vantrel/Talk/TalkOverlayController.h"
#include "Vantrel/Talk/Widgets/TalkOrbView.h"
#include "Vantrel/Talk/Widgets/TalkOverlayPanel.h"

#include "BenchMain.h"
#include "BenchSupport.h"
#include "DevGateway.h"
#include "LoopbackGatewayConnection.h"
#include "PulsePipeSource.h"
#include "SpeechScenes.h"
#include "SpeechTestAudio.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace vantrel;
using protocol::AnyCodable;

constexpr int sceneSeconds = 60;

test::PulsePipeSource &pulse()
{
    return bench::childFedPulse();
}

QByteArray scene(double speechShare)
{
    return bench::scene(sceneSeconds, speechShare);
}

// ---- listening ----

struct Listener
{
    QTemporaryDir home;
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<TalkModeRuntime> runtime;
    int utterances = 0;

    Listener()
    {
        pulse();
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
        qputenv("VANTREL_STATE_DIR", QFile::encodeName(home.filePath(QStringLiteral("vantrel"))));
        gateway.reset(devgateway::DevGateway::start(0, QStringLiteral("bench-token"), QString()));
        if (!gateway)
            qFatal("devgateway cannot listen");
        gateway->failNextRequests(QStringLiteral("chat.send"), 1 << 20);
        connection = test::loopbackConnection(
            GatewayEndpointConfig { gateway->url(), QStringLiteral("bench-token"), std::nullopt });

        TalkModeRuntime::Dependencies deps = TalkModeRuntime::live(connection.get(), nullptr, nullptr, nullptr);
        deps.permissionsGranted = [] { return true; };
        deps.localeID = [] { return QStringLiteral("en-US"); };
        deps.visibleSession.mainWindowSessionKey = [] { return std::optional<QString>(QStringLiteral("main")); };
        deps.environment = [] { return TalkModeGatewayConfigParser::Environment {}; };
        deps.updatePhase = [this](TalkModePhase phase) {
            if (phase == TalkModePhase::thinking)
                ++utterances;
        };
        runtime = std::make_unique<TalkModeRuntime>(std::move(deps));
        bench::runVoid(runtime->setEnabled(true));
        if (!runtime->isRecognizing())
            qFatal("talk mode is not listening");
        // The model is loaded and the stream runs before anything is measured.
        pulse().play(bench::roomNoise(1000));
        bench::waitInEventLoop([] { return !pulse().isPlaying(); });
    }
    ~Listener()
    {
        bench::runVoid(runtime->setEnabled(false));
        runtime.reset();
        bench::runVoid(connection->shutdown());
    }
};

void listenTo(benchmark::State &state, double speechShare)
{
    const QByteArray audio = scene(speechShare);
    Listener listener;
    for (auto _ : state) {
        listener.utterances = 0;
        const double cpuBefore = bench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        pulse().play(audio);
        bench::waitInEventLoop([] { return !pulse().isPlaying(); });
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["cpu_pct_of_core"] = 100.0 * (bench::processCpuSeconds() - cpuBefore) / seconds;
        state.counters["utterances"] = listener.utterances;
        bench::waitInEventLoop([&] { return !listener.runtime->isTurnRunning(); });
        if (!listener.runtime->isRecognizing())
            state.SkipWithError("talk mode stopped listening");
    }
}

void BM_ListenQuietRoomWithSpeech15Percent(benchmark::State &state)
{
    listenTo(state, 0.15);
}

void BM_ListenSilenceOnly(benchmark::State &state)
{
    listenTo(state, 0);
}

void BM_ListenContinuousSpeech(benchmark::State &state)
{
    listenTo(state, 1.0);
}

// ---- first PCM bytes ----

// The speech service on loopback: every streaming request is answered at once with 0.5 s of
// 44.1 kHz PCM in 4 KiB chunks.
class SpeechServer : public QObject
{
public:
    SpeechServer()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("speech server cannot listen");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        QByteArray pcm(44100, Qt::Uninitialized);
        char *samples = pcm.data();
        for (int i = 0; i < pcm.size() / 2; ++i)
            qToLittleEndian<qint16>(qint16(3000 * std::sin(double(i) * 0.06)), samples + 2 * i);
        m_pcm = pcm;
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        buffer.clear();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/pcm\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (qsizetype at = 0; at < m_pcm.size(); at += 4096) {
            const QByteArray chunk = m_pcm.mid(at, 4096);
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        }
        socket->write("0\r\n\r\n");
    }

    QTcpServer m_server;
    QByteArray m_pcm;
    std::map<QTcpSocket *, QByteArray> m_buffers;
};

void BM_FirstPcmBytesToSink(benchmark::State &state)
{
    pulse();
    SpeechServer server;
    QNetworkAccessManager network;
    ElevenLabsClient::Options options;
    options.baseUrl = server.url();
    ElevenLabsClient client(QStringLiteral("bench-key"), options, &network);
    QtPcmStreamPlayer player;
    TextToSpeechRequest request;
    request.text = QStringLiteral("It is noon.");
    request.modelId = QStringLiteral("eleven_v3");
    request.outputFormat = QStringLiteral("pcm_44100");

    // One play: nanoseconds from the request to the first samples written, and the player's
    // own figure from their arrival; none when nothing reached the sink.
    const auto playOnce = [&]() -> std::optional<std::pair<qint64, double>> {
        QElapsedTimer clock;
        std::optional<qint64> writtenAt;
        // Seen when the player reports a change, or when the event loop next returns.
        const auto written = [&] {
            if (!writtenAt && player.firstChunkLatencyMs())
                writtenAt = clock.nsecsElapsed();
            return writtenAt.has_value();
        };
        QObject context;
        QObject::connect(&player, &QtPcmStreamPlayer::changed, &context, written);
        clock.start();
        auto stream = client.streamSynthesize(QStringLiteral("bench-voice-id"), request);
        bool ended = false;
        auto play = [&]() -> QCoro::Task<void> {
            co_await player.play(stream, 44100);
            ended = true;
        };
        auto playing = play();
        bench::waitInEventLoop([&] { return written() || ended; });
        player.stop();
        bench::waitInEventLoop([&] { return ended; });
        if (!writtenAt)
            return std::nullopt;
        return std::pair { *writtenAt, *player.firstChunkLatencyMs() };
    };
    // The sound server's connection and the HTTP connection are made before anything counts.
    playOnce();

    std::vector<qint64> requestToSink;
    std::vector<qint64> arrivalToSink;
    for (auto _ : state) {
        const auto result = playOnce();
        if (!result) {
            state.SkipWithError("no PCM reached the sink");
            break;
        }
        requestToSink.push_back(result->first);
        arrivalToSink.push_back(qint64(result->second * 1e6));
        state.SetIterationTime(double(result->first) / 1e9);
    }
    bench::reportPercentiles(state, requestToSink);
    std::sort(arrivalToSink.begin(), arrivalToSink.end());
    if (!arrivalToSink.empty()) {
        state.counters["arrival_to_sink_p50_us"] = double(arrivalToSink[arrivalToSink.size() / 2]) / 1000.0;
        state.counters["arrival_to_sink_max_us"] = double(arrivalToSink.back()) / 1000.0;
    }
}

// ---- the orb ----

void animateOrb(benchmark::State &state, TalkModePhase phase, bool paused, const QString &notice = {})
{
    TalkOverlayController overlay;
    std::unique_ptr<TalkOverlayPanel> panel;
    overlay.setSurfaceFactory([&]() -> TalkOverlaySurface * {
        panel = std::make_unique<TalkOverlayPanel>(
            &overlay, [] { return std::optional<QString>(); }, nullptr);
        return panel.get();
    });
    overlay.present();
    overlay.updatePhase(phase);
    overlay.updatePaused(paused);
    overlay.updateNotice(notice);
    // The entrance animation is over before anything is measured.
    bool settled = false;
    QTimer::singleShot(500, &overlay, [&] { settled = true; });
    bench::waitInEventLoop([&] { return settled; });

    int frames = 0;
    struct PaintCounter : QObject
    {
        int *frames;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*frames;
            return false;
        }
    } counter;
    counter.frames = &frames;
    panel->orb()->installEventFilter(&counter);
    // The level as the runtime sends it while listening: every 50 ms.
    QTimer level;
    level.setInterval(50);
    QObject::connect(
        &level, &QTimer::timeout, &level, [&] { overlay.updateLevel(QRandomGenerator::global()->bounded(1.0)); });
    // Paused, the microphone is closed and no level comes.
    if (phase == TalkModePhase::listening && !paused)
        level.start();

    for (auto _ : state) {
        frames = 0;
        const double cpuBefore = bench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bool done = false;
        QTimer::singleShot(5000, &overlay, [&] { done = true; });
        bench::waitInEventLoop([&] { return done; });
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["cpu_pct_of_core"] = 100.0 * (bench::processCpuSeconds() - cpuBefore) / seconds;
        state.counters["frames_per_s"] = double(frames) / seconds;
    }
    level.stop();
    panel->orb()->removeEventFilter(&counter);
    overlay.setSurfaceFactory({});
    panel.reset();
}

void BM_OrbListening(benchmark::State &state)
{
    animateOrb(state, TalkModePhase::listening, false);
}

// A notice under the orb (no microphone), which the widest rings reach.
void BM_OrbListeningWithNotice(benchmark::State &state)
{
    animateOrb(state, TalkModePhase::listening, false,
        QStringLiteral("Talk Mode can't listen: no usable audio input device available."));
}

// One frame's repaint of the rings' reach with and without the notice under the orb (p50).
void BM_OrbFrameRepaint(benchmark::State &state)
{
    TalkOverlayController overlay;
    TalkOrbView view(&overlay, [] { return std::optional<QString>(); }, {});
    double now = 0;
    view.setTimeSource([&] { return now; });
    overlay.updatePhase(TalkModePhase::listening);
    overlay.updateLevel(1.0);
    if (state.range(0))
        overlay.updateNotice(QStringLiteral("Talk Mode can't listen: no usable audio input device available."));
    view.show();
    QCoreApplication::processEvents();
    const double reach = TalkOrbGeometry::drawnReach;
    const QRectF orb = view.orbRect();
    const QRect area = QRectF(orb.center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))
                           .united(view.closeButtonRect())
                           .toAlignedRect()
                           .adjusted(-2, -2, 2, 2)
        & view.rect();
    std::vector<qint64> times;
    for (auto _ : state) {
        now += 1.0 / 60;
        QElapsedTimer timer;
        timer.start();
        view.repaint(area);
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    state.counters["repaint_p50_us"] = double(times[times.size() / 2]) / 1e3;
}

void BM_OrbThinking(benchmark::State &state)
{
    animateOrb(state, TalkModePhase::thinking, false);
}

void BM_OrbSpeaking(benchmark::State &state)
{
    animateOrb(state, TalkModePhase::speaking, false);
}

void BM_OrbIdle(benchmark::State &state)
{
    animateOrb(state, TalkModePhase::idle, false);
}

void BM_OrbPaused(benchmark::State &state)
{
    animateOrb(state, TalkModePhase::listening, true);
}

BENCHMARK(BM_ListenQuietRoomWithSpeech15Percent)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ListenSilenceOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ListenContinuousSpeech)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstPcmBytesToSink)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbListening)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OrbListeningWithNotice)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OrbFrameRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbThinking)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OrbSpeaking)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OrbIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OrbPaused)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(argc, argv, [] { vantrel::bench::silenceLogging(); });
}
