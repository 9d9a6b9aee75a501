// The chat panel offscreen: toggling it open on a 500-message conversation (the panel exists
// and its history is loaded; the time to the first paint), opening it cold (controller, window,
// history load and first paint), and the reply formatting of a 20,000-character reply (inline
// Markdown and the code-block split). Reported in milliseconds in the counters.
#include "Vantrel/ChatPanel/PanelChatLogic.h"
#include "Vantrel/ChatPanel/WebChatHostWindowController.h"
#include "Vantrel/ChatPanel/Widgets/WebChatPanel.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include "BenchMain.h"
#include "BenchSupport.h"
#include "ChatBenchHistory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <benchmark/benchmark.h>

using namespace vantrel;
using namespace vantrel::chat;

namespace {

constexpr int conversationSize = 500;

void settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::shared_ptr<chat::bench::HistoryTransport> transport()
{
    auto t = std::make_shared<chat::bench::HistoryTransport>();
    t->messages = t->messages.mid(0, conversationSize);
    return t;
}

std::unique_ptr<WebChatHostWindowController> makeController(std::shared_ptr<VantrelChatTransport> transport)
{
    WebChatHostWindowController::Dependencies deps;
    deps.defaults = std::make_shared<UserDefaults>();
    deps.makeWindow = WebChatPanel::factory([] {
        WebChatPanel::Options options;
        options.animate = false;
        options.availableArea = [] { return std::optional<QRect>(QRect(0, 0, 1600, 1000)); };
        options.environment.playSendSound = [] {};
        return options;
    });
    return std::make_unique<WebChatHostWindowController>(QStringLiteral("main"), std::move(transport), std::move(deps));
}

void BM_TogglePanelOpen(benchmark::State &state)
{
    auto history = transport();
    for (auto _ : state) {
        auto controller = makeController(history);
        vantrel::bench::runVoid(controller->viewModel()->bootstrap());
        settle();
        auto *panel = dynamic_cast<WebChatPanel *>(controller->window());
        QElapsedTimer timer;
        timer.start();
        controller->presentAnchored();
        panel->chatView()->syncNow();
        settle();
        QPixmap target(panel->size());
        panel->render(&target);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["first_paint_ms"] = double(timer.nsecsElapsed()) / 1e6;
        controller->close();
    }
}

void BM_OpenPanelCold(benchmark::State &state)
{
    auto history = transport();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto controller = makeController(history);
        controller->presentAnchored();
        vantrel::bench::spinUntil([&] { return controller->viewModel()->hasBootstrapped(); });
        auto *panel = dynamic_cast<WebChatPanel *>(controller->window());
        settle();
        QPixmap target(panel->size());
        panel->render(&target);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["cold_paint_ms"] = double(timer.nsecsElapsed()) / 1e6;
    }
}

QString longReply()
{
    QString text;
    int block = 0;
    while (text.size() < 20000) {
        text += QStringLiteral("## Step %1\nThis is **important** and *subtle*, see `config.json` and "
                               "[the guide](https://example.org/guide/%1). Some <html> & \"quotes\" too.\n")
                    .arg(block);
        if (block % 3 == 0)
            text += QStringLiteral("```python\nfor i in range(%1):\n    print(i * 2)\n```\n").arg(block);
        ++block;
    }
    return text.left(20000);
}

void BM_FormatLongReply(benchmark::State &state)
{
    const QString reply = longReply();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto parts = PanelChatLogic::splitCodeBlocks(reply);
        qsizetype size = 0;
        for (const auto &part : parts) {
            if (!part.isCode)
                size += PanelChatLogic::inlineMarkdownHtml(part.text).size();
        }
        benchmark::DoNotOptimize(size);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["format_ms"] = double(timer.nsecsElapsed()) / 1e6;
    }
}

} // namespace

BENCHMARK(BM_TogglePanelOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OpenPanelCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FormatLongReply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char **argv)
{
    qputenv("VANTREL_RUNNING_TESTS", "1");
    return vantrel::bench::runViewBenchmarks(argc, argv);
}
