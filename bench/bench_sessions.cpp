// Decodes a 2,000-session "sessions.list" answer, builds and first-paints the sessions pane
// with it offscreen, and builds the cost submenu's panel for 90 days.
// Goals: decode <= 30 ms, first paint <= 300 ms, cost panel <= 50 ms.
#include "BenchMain.h"
#include "Vantrel/Sessions/GatewaySessionLoader.h"
#include "Vantrel/Sessions/Widgets/SessionsSettings.h"
#include "Vantrel/StatusItem/Widgets/HighlightedMenuItemHostView.h"
#include "Vantrel/StatusItem/Widgets/MenuRowViews.h"

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

QByteArray sessionsPayload(int count)
{
    QJsonArray sessions;
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    const char *kinds[]
        = { "agent:main:direct:", "agent:main:whatsapp:group:", "group:", "agent:main:discord:channel:" };
    for (int i = 0; i < count; ++i) {
        QJsonObject entry { { QStringLiteral("key"), QString::fromLatin1(kinds[i % 4]) + QString::number(i) },
            { QStringLiteral("updatedAt"), now - i * 61'000.0 }, { QStringLiteral("inputTokens"), 1000 + i * 37 },
            { QStringLiteral("outputTokens"), 200 + i * 11 },
            { QStringLiteral("sessionId"),
                QStringLiteral("5f0c2a1e-77b4-4a3c-9d1e-%1").arg(i, 12, 10, QLatin1Char('0')) } };
        if (i % 3)
            entry.insert(QStringLiteral("displayName"), QStringLiteral("Conversation %1").arg(i));
        if (i % 5 == 0)
            entry.insert(QStringLiteral("thinkingLevel"), QStringLiteral("low"));
        if (i % 7 == 0)
            entry.insert(QStringLiteral("abortedLastRun"), true);
        if (i % 2)
            entry.insert(QStringLiteral("model"), QStringLiteral("anthropic/claude-haiku-4-5"));
        sessions.append(entry);
    }
    const QJsonObject result { { QStringLiteral("path"), QStringLiteral("/home/u/.vantrel/sessions/sessions.json") },
        { QStringLiteral("count"), count }, { QStringLiteral("sessions"), sessions },
        { QStringLiteral("defaults"),
            QJsonObject { { QStringLiteral("model"), QStringLiteral("claude-opus-4-6") },
                { QStringLiteral("contextTokens"), 200000 } } } };
    return QJsonDocument(result).toJson(QJsonDocument::Compact);
}

void BM_DecodeSessionsList(benchmark::State &state)
{
    const QByteArray payload = sessionsPayload(2000);
    for (auto _ : state) {
        auto snapshot = GatewaySessionLoader::decodeSnapshot(payload);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_DecodeSessionsList)->Unit(benchmark::kMillisecond);

void BM_SessionsPaneFirstPaint(benchmark::State &state)
{
    const auto rows = GatewaySessionLoader::decodeSnapshot(sessionsPayload(2000)).rows;
    for (auto _ : state) {
        SessionsSettings pane(
            nullptr, [] { return QDateTime::currentDateTimeUtc(); }, true);
        pane.resize(600, 720);
        pane.showRows(rows);
        pane.show();
        QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
        pane.render(&image);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_SessionsPaneFirstPaint)->Unit(benchmark::kMillisecond);

void BM_CostSubmenu90Days(benchmark::State &state)
{
    GatewayCostUsageSummary summary;
    summary.days = 90;
    const QDate today = QDate::currentDate();
    for (int i = 89; i >= 0; --i) {
        GatewayCostUsageDay day;
        day.date = today.addDays(-i).toString(QStringLiteral("yyyy-MM-dd"));
        day.totals.totalCost = 0.3 + (i % 11) * 0.4;
        summary.totals.totalCost += day.totals.totalCost;
        summary.daily.append(day);
    }
    MenuRow row;
    row.kind = MenuRow::Kind::costChart;
    row.cost = summary;
    row.width = 340;
    row.now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        HighlightedMenuItemHostView host(MenuRowViews::make(row), row.width);
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        host.render(&image);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_CostSubmenu90Days)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(argc, argv);
}
