// Device capture:
// - a 12-megapixel photo (4000 x 3000 JPEG of camera-like noise) re-encoded to 1,600 pixels
//   wide within a 1 MB budget. Goal: at most 500 ms.
// - "screen.record" of 2 s at the default 10 frames per second on a 1920 x 1080 virtual X
//   screen of the benchmark's own (Xvfb), with a moving picture on it painted by a child of
//   this binary: from the request to the answer (the movie read and Base64-encoded). Goal: at
//   most 3.5 s. Also reported per recording: the recorder's CPU (ffmpeg, the children's
//   rusage), this process's CPU (it waits in the event loop without spinning) and the movie's
//   size.

#include "BenchSupport.h"

#include "Vantrel/NodeMode/JPEGTranscoder.h"
#include "Vantrel/NodeMode/ScreenRecordService.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace vantrel;

namespace {

QByteArray twelveMegapixelPhoto()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(12);
    // Smooth gradients with a little grain, roughly what a camera gives.
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24));
            line[x] = qRgb((x / 16 + grain) & 0xff, (y / 12 + grain) & 0xff, ((x + y) / 28 + grain) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(image);
    return bytes;
}

void BM_TranscodeTwelveMegapixels(benchmark::State &state)
{
    static const QByteArray photo = twelveMegapixelPhoto();
    for (auto _ : state) {
        const JPEGTranscodeResult result = JPEGTranscoder::transcodeToJPEG(photo, 1600, 0.9, 1024 * 1024);
        benchmark::DoNotOptimize(result.data.size());
        state.counters["width"] = result.width;
        state.counters["bytes"] = double(result.data.size());
    }
}
BENCHMARK(BM_TranscodeTwelveMegapixels)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
const char *const paintFlag = "--paint-virtual-screen";

// The child's window: the whole screen, a gradient and bars that move 30 times a second, so
// the encoder works on a changing picture as on a busy desktop.
class MovingPicture final : public QWidget
{
public:
    MovingPicture()
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(0, 0, screenWidth, screenHeight);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_frame;
            update();
        });
        m_timer.start(33);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor::fromHsv((m_frame * 3) % 360, 160, 220));
        gradient.setColorAt(1, QColor::fromHsv((m_frame * 3 + 180) % 360, 160, 120));
        painter.fillRect(rect(), gradient);
        for (int bar = 0; bar < 12; ++bar) {
            const int x = (m_frame * (8 + bar * 3) + bar * 160) % width();
            painter.fillRect(x, bar * height() / 12, 240, height() / 16, QColor::fromHsv((bar * 30) % 360, 200, 250));
        }
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Sans"), 48));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("frame %1").arg(m_frame));
    }

private:
    QTimer m_timer;
    int m_frame = 0;
};

int paintVirtualScreen(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    MovingPicture picture;
    picture.show();
    return QApplication::exec();
}

// Xvfb of the benchmark's own (it names its display on its standard output), and the painting
// child on it. Both end with the benchmark.
class VirtualScreen
{
public:
    VirtualScreen()
    {
        m_server.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight), QStringLiteral("-nolisten"),
                QStringLiteral("tcp") });
        if (!m_server.waitForStarted(5000)) {
            m_error = QStringLiteral("Xvfb is not installed");
            return;
        }
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().isEmpty()) {
            m_error = QStringLiteral("Xvfb named no display");
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_painter.setProcessEnvironment(env);
        m_painter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_painter.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(paintFlag) });
        if (!m_painter.waitForStarted(5000))
            m_error = QStringLiteral("the painting child did not start");
    }
    ~VirtualScreen()
    {
        for (QProcess *process : { &m_painter, &m_server }) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
    const QString &display() const { return m_display; }
    const QString &error() const { return m_error; }

private:
    QProcess m_server;
    QProcess m_painter;
    QString m_display;
    QString m_error;
};

double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the task to its end, waiting in the event loop without spinning.
std::optional<BridgeInvokeResponse> answer(QCoro::Task<BridgeInvokeResponse> &&task)
{
    std::optional<BridgeInvokeResponse> result;
    bool finished = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (const NodeCommandError &e) {
            result = MacNodeRuntime::failure(QString(), VantrelNodeErrorCode::unavailable, e.description());
        }
        finished = true;
    };
    auto running = wrapper();
    bench::waitInEventLoop([&] { return finished; });
    return result;
}

void BM_ScreenRecordTwoSeconds(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    static VirtualScreen screen;
    if (!screen.error().isEmpty()) {
        state.SkipWithError(screen.error().toStdString().c_str());
        return;
    }
    auto service = std::make_shared<ScreenRecordService>(
        ScreenRecordService::Dependencies { std::make_shared<FfmpegScreenRecorder>(),
            [] { return QList { QRect(0, 0, screenWidth, screenHeight) }; }, [] { return screen.display(); } });
    const MacNodeRuntime::Handler handler = ScreenRecordService::handler(service);
    BridgeInvokeRequest request;
    request.id = QStringLiteral("bench");
    request.command = QStringLiteral("screen.record");
    request.paramsJSON = QStringLiteral(R"({"durationMs":2000})");
    // Let the painter's window come up first.
    {
        QTimer settle;
        bool settled = false;
        QTimer::singleShot(1000, &settle, [&settled] { settled = true; });
        bench::waitInEventLoop([&settled] { return settled; });
    }
    double answerMsTotal = 0;
    double answerMsMax = 0;
    double recorderCpu = 0;
    double ownCpu = 0;
    double movieBytes = 0;
    int runs = 0;
    for (auto _ : state) {
        const double childrenBefore = childrenCpuSeconds();
        const double ownBefore = bench::processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const std::optional<BridgeInvokeResponse> response = answer(handler(request));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        ownCpu += bench::processCpuSeconds() - ownBefore;
        recorderCpu += childrenCpuSeconds() - childrenBefore;
        if (!response || !response->ok) {
            state.SkipWithError(
                response && response->error ? response->error->message.toStdString().c_str() : "no answer");
            return;
        }
        const QJsonObject payload = QJsonDocument::fromJson(response->payloadJSON->toUtf8()).object();
        movieBytes += double(payload.value(QStringLiteral("base64")).toString().size()) * 3.0 / 4.0;
        answerMsTotal += ms;
        answerMsMax = std::max(answerMsMax, ms);
        ++runs;
    }
    if (runs == 0)
        return;
    state.counters["answer_ms"] = answerMsTotal / runs;
    state.counters["answer_max_ms"] = answerMsMax;
    state.counters["past_recording_ms"] = answerMsTotal / runs - 2000.0;
    state.counters["ffmpeg_cpu_ms"] = recorderCpu * 1000.0 / runs;
    state.counters["app_cpu_ms"] = ownCpu * 1000.0 / runs;
    state.counters["movie_kb"] = movieBytes / 1024.0 / runs;
}
BENCHMARK(BM_ScreenRecordTwoSeconds)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], paintFlag) == 0)
            return paintVirtualScreen(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
