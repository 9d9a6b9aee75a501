// Feeds 10,000 agent events (nested data of about 2 KB each) at full speed into the agent
// event store while the agent events window is open offscreen, and measures the window's
// first paint with a full store of 400 events. Goals: at most 0.2 ms per event on average,
// first paint within 150 ms.
#include "BenchMain.h"
#include "Vantrel/Usage/AgentEventStore.h"
#include "Vantrel/Usage/Widgets/AgentEventsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>

#include <benchmark/benchmark.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

constexpr int eventCount = 10000;

// About 2 KB of nested data: an argument object with a list of objects and some text.
AnyCodable::Object nestedData(int i)
{
    AnyCodable::Array items;
    for (int k = 0; k < 12; ++k) {
        items.push_back(AnyCodable(AnyCodable::Object { { QStringLiteral("index"), qint64(k) },
            { QStringLiteral("path"), QStringLiteral("/home/user/projects/notes/file-%1.md").arg(k) },
            { QStringLiteral("ok"), k % 2 == 0 } }));
    }
    return {
        { QStringLiteral("phase"), QStringLiteral("update") },
        { QStringLiteral("name"), QStringLiteral("bash") },
        { QStringLiteral("args"),
            AnyCodable::Object {
                { QStringLiteral("command"), QStringLiteral("grep -rn TODO ~/projects | head -%1").arg(i) },
                { QStringLiteral("items"), items } } },
        { QStringLiteral("text"), QString(400, QLatin1Char('x')) },
    };
}

ControlAgentEvent makeEvent(int i)
{
    ControlAgentEvent event;
    event.runId = QStringLiteral("run-%1").arg(i / 50);
    event.seq = i % 50;
    event.stream = i % 3 == 0 ? QStringLiteral("tool") : QStringLiteral("assistant");
    event.ts = 1765700000000.0 + i;
    event.data = nestedData(i);
    return event;
}

void BM_FeedEventsWithWindowOpen(benchmark::State &state)
{
    std::vector<ControlAgentEvent> events;
    events.reserve(eventCount);
    for (int i = 0; i < eventCount; ++i)
        events.push_back(makeEvent(i));
    for (auto _ : state) {
        AgentEventStore store;
        AgentEventsWindow window(&store);
        window.resize(640, 600);
        window.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        for (const auto &event : events) {
            store.append(event);
            QApplication::processEvents(); // the window repaints as a user would see it
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.counters["ms_per_event"] = ms / eventCount;
        benchmark::DoNotOptimize(store.count());
    }
}
BENCHMARK(BM_FeedEventsWithWindowOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstPaintWith400Events(benchmark::State &state)
{
    AgentEventStore store;
    for (int i = 0; i < AgentEventStore::maxEvents; ++i)
        store.append(makeEvent(i));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        AgentEventsWindow window(&store);
        window.resize(640, 600);
        window.show();
        const QPixmap painted = window.grab();
        state.counters["first_paint_ms"] = double(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(painted.width());
    }
}
BENCHMARK(BM_FirstPaintWith400Events)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(argc, argv);
}
