// The chat view offscreen over a 5,000-message history (Markdown, tool cards, attachments):
// the time to the first paint, scrolling from the top to the bottom in 100 steps (each step
// laid out and painted), and a reply streamed in 200 deltas to 20,000 characters (each delta
// laid out and painted). Reported as milliseconds per step in the counters.
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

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

constexpr int messageCount = 5000;

AnyCodable textPart(const QString &text)
{
    return AnyCodable(AnyCodable::Object {
        { QStringLiteral("type"), AnyCodable("text") }, { QStringLiteral("text"), AnyCodable(text) } });
}

QList<AnyCodable> makeHistory()
{
    const QString tinyPng = QStringLiteral(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    QList<AnyCodable> history;
    history.reserve(messageCount);
    for (int i = 0; i < messageCount; ++i) {
        AnyCodable::Object message;
        message.emplace(QStringLiteral("timestamp"), AnyCodable(qint64(1'700'000'000'000LL + i * 1000)));
        AnyCodable::Array content;
        switch (i % 5) {
        case 0:
            message.emplace(QStringLiteral("role"), AnyCodable("user"));
            content.push_back(textPart(QStringLiteral("[Telegram Ann 2024-05-01 10:%1] Question %2 about **Markdown**\n"
                                                      "[message_id: %2]\nSender (untrusted metadata):\n```json\n"
                                                      "{\"id\":%2}\n```\nplease")
                                           .arg(i % 60, 2, 10, QLatin1Char('0'))
                                           .arg(i)));
            break;
        case 1:
            message.emplace(QStringLiteral("role"), AnyCodable("assistant"));
            content.push_back(
                textPart(QStringLiteral("# Answer %1\n\n<think>plan it</think>Here is a list:\n\n- one\n- "
                                        "`two`\n- [three](https://example.com/%1)\n\n```cpp\nint x = %1;\n```\n\n"
                                        "| a | b |\n|---|---|\n| 1 | 2 |\n")
                             .arg(i)));
            break;
        case 2: {
            message.emplace(QStringLiteral("role"), AnyCodable("assistant"));
            AnyCodable::Object call { { QStringLiteral("type"), AnyCodable("tool_call") },
                { QStringLiteral("id"), AnyCodable(QStringLiteral("call-%1").arg(i)) },
                { QStringLiteral("name"), AnyCodable("bash") },
                { QStringLiteral("arguments"),
                    AnyCodable(AnyCodable::Object { { QStringLiteral("command"), AnyCodable("ls -la") } }) } };
            content.push_back(AnyCodable(call));
            break;
        }
        case 3:
            message.emplace(QStringLiteral("role"), AnyCodable("toolResult"));
            message.emplace(QStringLiteral("toolCallId"), AnyCodable(QStringLiteral("call-%1").arg(i - 1)));
            message.emplace(QStringLiteral("toolName"), AnyCodable("bash"));
            content.push_back(textPart(QStringLiteral("{\"ok\": true, \"output\": \"total %1\"}").arg(i)));
            break;
        default: {
            message.emplace(QStringLiteral("role"), AnyCodable("user"));
            content.push_back(
                textPart(QStringLiteral("See this ![shot](data:image/png;base64,%1) and file").arg(tinyPng)));
            AnyCodable::Object file { { QStringLiteral("type"), AnyCodable("file") },
                { QStringLiteral("mimeType"), AnyCodable("application/pdf") },
                { QStringLiteral("fileName"), AnyCodable(QStringLiteral("doc-%1.pdf").arg(i)) },
                { QStringLiteral("content"), AnyCodable(QString(2048, QLatin1Char('A'))) } };
            content.push_back(AnyCodable(file));
            break;
        }
        }
        message.emplace(QStringLiteral("content"), AnyCodable(std::move(content)));
        history.append(AnyCodable(std::move(message)));
    }
    return history;
}

class HistoryTransport : public VantrelChatTransport
{
public:
    QList<AnyCodable> messages = makeHistory();

    QCoro::Task<VantrelChatHistoryPayload> requestHistory(QString sessionKey) override
    {
        VantrelChatHistoryPayload payload;
        payload.sessionKey = sessionKey;
        payload.messages = messages;
        co_return payload;
    }
    QCoro::Task<VantrelChatSendResponse> sendMessage(
        QString, QString, QString, QString idempotencyKey, QList<VantrelChatAttachmentPayload>) override
    {
        co_return VantrelChatSendResponse { idempotencyKey, QStringLiteral("ok") };
    }
    QCoro::Task<bool> requestHealth(int) override { co_return true; }
    std::unique_ptr<VantrelChatEventStream> events() override { return std::make_unique<VantrelChatEventStream>(); }
};

void settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void paint(QWidget &widget)
{
    QPixmap target(widget.size());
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
        VantrelChatView view(model, benchOptions());
        view.resize(760, 900);
        view.show(); // loads the history; the transport answers at once
        settle();
        paint(view);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["first_paint_ms"] = timer.nsecsElapsed() / 1e6;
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
        for (int step = 0; step <= 100; ++step) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(bar->maximum() * step / 100);
            settle();
            paint(*view.scrollArea()->viewport());
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
        state.counters["ms_per_step"] = total.nsecsElapsed() / 1e6 / 101;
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
        state.counters["worst_delta_ms"] = worst;
    }
}

} // namespace

BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StreamReply)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
