// Loads a 5,000-message history (Markdown, tool calls, attachments) into the chat view model
// and runs the Markdown preprocessor over every message text. Peak memory is reported as the
// process's maximum resident set size. Also splits long and hostile assistant replies at their
// think tags, as the chat views do on every streamed update.
#include "VantrelChatUI/AssistantTextParser.h"
#include "VantrelChatUI/ChatMarkdownPreprocessor.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include "ChatBenchHistory.h"
#include "VantrelKit/Async/Detached.h"

#include <QGuiApplication>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace vantrel::chat;
using vantrel::protocol::AnyCodable;

namespace {

using namespace vantrel::chat::bench;

double maxRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_LoadHistoryIntoViewModel(benchmark::State &state)
{
    auto transport = std::make_shared<HistoryTransport>();
    for (auto _ : state) {
        VantrelChatViewModel model(QStringLiteral("main"), transport);
        // The transport answers at once, so this runs to its end here.
        vantrel::runDetached(model.bootstrap(), QStringLiteral("load the chat"));
        if (model.messages().size() != messageCount)
            state.SkipWithError("history not loaded");
        benchmark::DoNotOptimize(model.messages().data());
    }
    state.counters["messages"] = messageCount;
    state.counters["maxRSS_MiB"] = maxRssMiB();
}
BENCHMARK(BM_LoadHistoryIntoViewModel)->Unit(benchmark::kMillisecond);

void BM_ReloadKeepsIds(benchmark::State &state)
{
    auto transport = std::make_shared<HistoryTransport>();
    VantrelChatViewModel model(QStringLiteral("main"), transport);
    vantrel::runDetached(model.bootstrap(), QStringLiteral("load the chat"));
    for (auto _ : state) {
        vantrel::runDetached(model.refreshHistoryAfterRun(), QStringLiteral("reload the history"));
        benchmark::DoNotOptimize(model.messages().data());
    }
    state.counters["maxRSS_MiB"] = maxRssMiB();
}
BENCHMARK(BM_ReloadKeepsIds)->Unit(benchmark::kMillisecond);

void BM_PreprocessHistory(benchmark::State &state)
{
    // The raw texts, as the renderer sees them (history decoding already cleans user texts).
    QStringList texts;
    for (const AnyCodable &raw : makeHistory()) {
        const auto message = VantrelChatMessage::fromJson(raw);
        for (const auto &part : message->content) {
            if (part.text)
                texts.append(*part.text);
        }
    }
    qsizetype images = 0;
    for (auto _ : state) {
        images = 0;
        for (const QString &text : texts) {
            auto result = ChatMarkdownPreprocessor::preprocess(text);
            images += result.images.size();
            benchmark::DoNotOptimize(result.cleaned.constData());
        }
    }
    state.counters["texts"] = double(texts.size());
    state.counters["images"] = double(images);
    state.counters["maxRSS_MiB"] = maxRssMiB();
}
BENCHMARK(BM_PreprocessHistory)->Unit(benchmark::kMillisecond);

constexpr qsizetype replyLength = 256 * 1024; // characters

QString repeatedTo(const QString &unit)
{
    return unit.repeated(replyLength / unit.size() + 1).left(replyLength);
}

QString normalReply()
{
    QString reply = QStringLiteral("<think>The user wants a summary; list the steps, then the code.</think>\n");
    int section = 0;
    while (reply.size() < replyLength) {
        reply
            += QStringLiteral("## Step %1\n\nFirst check that a < b, then run the tool and read its "
                              "**output**; the answer follows.\n\n- one\n- `two`\n- [three](https://example.com/%1)\n\n"
                              "```cpp\nif (x < %1 && y > 0) return;\n```\n\n")
                   .arg(++section);
    }
    return reply.left(replyLength);
}

void BM_ParseAssistantText(benchmark::State &state, const QString &text)
{
    qsizetype segments = 0;
    for (auto _ : state) {
        const auto result = AssistantTextParser::segments(text, true);
        segments = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["chars"] = double(text.size());
    state.counters["segments"] = double(segments);
}
BENCHMARK_CAPTURE(BM_ParseAssistantText, normal_reply, normalReply())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAssistantText, open_think_tags, repeatedTo(QStringLiteral("<think>")))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAssistantText, think_pairs, repeatedTo(QStringLiteral("<think>a</think>")))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAssistantText, less_than_signs, repeatedTo(QStringLiteral("<")))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
