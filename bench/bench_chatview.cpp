// The chat view offscreen over a 5,000-message history (Markdown, tool cards, attachments):
// the time to the first paint, scrolling from the top to the bottom in 100 steps (each step
// laid out and painted), and a reply streamed in 200 deltas to 20,000 characters (each delta
// laid out and painted). Reported as milliseconds per step in the counters.
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include "BenchMain.h"
#include "BenchSupport.h"
#include "ChatBenchHistory.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace vantrel;
using namespace vantrel::chat;
using vantrel::protocol::AnyCodable;

namespace {

using namespace vantrel::chat::bench;
using vantrel::bench::threadCpuMs;

void settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What a window's event loop does once the event is handled: the list lets go of rows that
    // left the viewport with deleteLater(). Outside any event loop processEvents() never
    // delivers those, and the rows would pile up: every step's allocations would then come
    // from fresh pages of a growing heap (about half of a step's time, in malloc and page faults).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void paint(QWidget &widget)
{
    // One target kept across steps, as a window keeps its backing store: a fresh picture each
    // step would measure page faults of the allocation rather than the view's painting.
    static QPixmap target;
    if (target.size() != widget.size())
        target = QPixmap(widget.size());
    widget.render(&target);
}

VantrelChatViewOptions benchOptions()
{
    VantrelChatViewOptions options;
    options.showsAssistantTrace = true;
    options.reduceMotion = true;
    return options;
}

void BM_FirstPaint(benchmark::State &state)
{
    auto transport = std::make_shared<HistoryTransport>();
    for (auto _ : state) {
        VantrelChatViewModel model(QStringLiteral("main"), transport);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        VantrelChatView view(model, benchOptions());
        view.resize(760, 900);
        view.show(); // loads the history; the transport answers at once
        settle();
        paint(view);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["first_paint_ms"] = timer.nsecsElapsed() / 1e6;
        state.counters["first_paint_cpu_ms"] = threadCpuMs() - cpuStart;
        state.counters["rows_built"] = view.rows().size();
    }
}

void BM_ScrollTopToBottom(benchmark::State &state)
{
    auto transport = std::make_shared<HistoryTransport>();
    VantrelChatViewModel model(QStringLiteral("main"), transport);
    VantrelChatView view(model, benchOptions());
    view.resize(760, 900);
    view.show();
    settle();
    view.buildAllRows();
    settle();
    QScrollBar *bar = view.scrollArea()->verticalScrollBar();
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer total;
        total.start();
        const double cpuStart = threadCpuMs();
        for (int step = 0; step <= 100; ++step) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(bar->maximum() * step / 100);
            settle();
            paint(*view.scrollArea()->viewport());
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
        state.counters["ms_per_step"] = total.nsecsElapsed() / 1e6 / 101;
        state.counters["cpu_ms_per_step"] = (threadCpuMs() - cpuStart) / 101;
        state.counters["worst_step_ms"] = worst;
    }
    state.counters["rows_built"] = view.rows().size();
}

void BM_StreamReply(benchmark::State &state)
{
    auto transport = std::make_shared<HistoryTransport>();
    VantrelChatViewModel model(QStringLiteral("main"), transport);
    VantrelChatView view(model, benchOptions());
    view.resize(760, 900);
    view.show();
    settle();
    QString reply;
    const QString chunk = QStringLiteral("Streaming **Markdown** with `code` and a [link](https://example.com) "
                                         "over many lines of text.\n");
    while (reply.size() < 20000)
        reply += chunk;
    reply.truncate(20000);
    for (auto _ : state) {
        QElapsedTimer total;
        total.start();
        const double cpuStart = threadCpuMs();
        double worst = 0;
        for (int i = 1; i <= 200; ++i) {
            QElapsedTimer timer;
            timer.start();
            VantrelChatEventPayload delta;
            delta.state = QStringLiteral("delta");
            delta.runId = QStringLiteral("bench-run");
            delta.message = AnyCodable(AnyCodable::Object { { QStringLiteral("role"), QStringLiteral("assistant") },
                { QStringLiteral("content"), reply.left(reply.size() * i / 200) } });
            model.handleTransportEvent(VantrelChatTransportEvent { delta });
            settle();
            paint(*view.scrollArea()->viewport());
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
        state.counters["ms_per_delta"] = total.nsecsElapsed() / 1e6 / 200;
        state.counters["cpu_ms_per_delta"] = (threadCpuMs() - cpuStart) / 200;
        state.counters["worst_delta_ms"] = worst;
    }
}

} // namespace

BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StreamReply)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(argc, argv);
}
