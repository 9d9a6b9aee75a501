// Device capture: a 12-megapixel photo (4000 x 3000 JPEG of camera-like noise) re-encoded to
// 1,600 pixels wide within a 1 MB budget. Goal: at most 500 ms.

#include "Vantrel/NodeMode/JPEGTranscoder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
