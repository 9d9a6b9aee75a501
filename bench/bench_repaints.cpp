// What animated views repaint while nothing else moves, offscreen: the panel's typing dots for
// 3 s (paints and painted pixels a second, on the dots and on the card under them), the chat
// composer's empty text area repainting its caret (the time of one such repaint, p50) and one
// frame of the home view's grid at the home view's size (its fades stepped on a test clock).
#include "BenchMain.h"
#include "BenchSupport.h"

#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/ChatPanel/Widgets/PanelMessageWidgets.h"
#include "Vantrel/MainWindow/Widgets/VantrelGridPattern.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace vantrel;

namespace {

struct PaintTally : QObject
{
    int paints = 0;
    qint64 pixels = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

void BM_PanelTypingDots(benchmark::State &state)
{
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    backdrop.resize(200, 80);
    PanelTypingIndicator indicator(&backdrop);
    indicator.move(20, 20);
    backdrop.show();
    QCoreApplication::processEvents();
    PaintTally dots, card;
    indicator.dots()->installEventFilter(&dots);
    indicator.installEventFilter(&card);
    for (auto _ : state) {
        const double cpuBefore = bench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bool done = false;
        QTimer::singleShot(3000, &indicator, [&] { done = true; });
        bench::waitInEventLoop([&] { return done; });
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        state.counters["cpu_pct_of_core"] = 100.0 * (bench::processCpuSeconds() - cpuBefore) / seconds;
        state.counters["dot_paints_per_s"] = dots.paints / seconds;
        state.counters["dot_pixels_per_s"] = double(dots.pixels) / seconds;
        state.counters["card_paints_per_s"] = card.paints / seconds;
        state.counters["card_pixels_per_s"] = double(card.pixels) / seconds;
    }
}

void BM_ComposerCaretRepaint(benchmark::State &state)
{
    ChatComposerTextEdit edit;
    edit.setPlaceholder(QStringLiteral("Message Vantrel\u2026"));
    edit.resize(420, 60);
    edit.show();
    QCoreApplication::processEvents();
    const QRect caret = edit.cursorRect().adjusted(-1, -1, 1, 1);
    std::vector<qint64> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        edit.viewport()->repaint(caret);
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    state.counters["repaint_p50_us"] = double(times[times.size() / 2]) / 1e3;
}

void BM_HomeGridFrame(benchmark::State &state)
{
    double now = 0;
    VantrelGridPattern grid(40, 30, 0.12, 4);
    grid.setBackground(QColor(0x14, 0x14, 0x16));
    grid.setClock([&] { return now; });
    grid.resize(950, 700);
    grid.show();
    QCoreApplication::processEvents();
    PaintTally tally;
    grid.installEventFilter(&tally);
    // Past the stagger, so every frame has squares in mid-fade.
    now = 5;
    for (auto _ : state) {
        now += 0.1;
        grid.advance();
    }
    state.counters["pixels_per_frame"] = double(tally.pixels) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_PanelTypingDots)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ComposerCaretRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomeGridFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(argc, argv);
}
