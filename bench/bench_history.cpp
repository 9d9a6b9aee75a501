// The history tab offscreen over 5,000 gateway sessions and 1,000 synced chats (titles with
// channel metadata, display names, subjects, models): the time from the answers to the first
// paint (decode, fold the main session, clean every title, paint), and one search keystroke
// after another (filter, rebuild the rows, paint). Milliseconds per step in the counters.
#include "BenchMain.h"
#include "Vantrel/MainWindow/HistoryListModel.h"
#include "Vantrel/MainWindow/Widgets/VantrelHistoryView.h"
#include "Vantrel/Platform/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPixmap>

#include <benchmark/benchmark.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

constexpr int sessionCount = 5000;
constexpr int chatCount = 1000;

QByteArray sessionsPayload()
{
    static const QStringList words { QStringLiteral("dinner"), QStringLiteral("Lisbon"), QStringLiteral("invoice"),
        QStringLiteral("garden"), QStringLiteral("budget"), QStringLiteral("birthday"), QStringLiteral("report"),
        QStringLiteral("flight"), QStringLiteral("recipe"), QStringLiteral("meeting") };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QJsonArray sessions;
    for (int i = 0; i < sessionCount; ++i) {
        QJsonObject entry;
        entry[QStringLiteral("key")] = i == 0 ? QStringLiteral("agent:main:main")
            : i == 1                          ? QStringLiteral("main")
                                              : QStringLiteral("agent:main:whatsapp:dm:%1").arg(i);
        entry[QStringLiteral("updatedAt")] = double(now - qint64(i) * 37'000);
        const QString word = words[i % words.size()];
        switch (i % 4) {
        case 0:
            entry[QStringLiteral("derivedTitle")]
                = QStringLiteral("[Mon 2026-12-14 09:%1 CET] Plan the %2 for next week please")
                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                      .arg(word);
            break;
        case 1:
            entry[QStringLiteral("derivedTitle")]
                = QStringLiteral("Sender (untrusted metadata): {\"id\": \"%1\"}").arg(i);
            entry[QStringLiteral("displayName")] = QStringLiteral("Talk about %1 %2").arg(word).arg(i);
            break;
        case 2:
            entry[QStringLiteral("subject")] = QStringLiteral("Group %1 %2").arg(word).arg(i);
            entry[QStringLiteral("model")] = QStringLiteral("anthropic/claude-opus-4-6");
            break;
        default:
            entry[QStringLiteral("derivedTitle")]
                = QStringLiteral("What about the %1? ```json\n{\"n\": %2}\n``` thanks").arg(word).arg(i);
            entry[QStringLiteral("displayName")] = QStringLiteral("user%1").arg(i);
            break;
        }
        sessions.append(entry);
    }
    QJsonObject root;
    root[QStringLiteral("sessions")] = sessions;
    root[QStringLiteral("defaults")]
        = QJsonObject { { QStringLiteral("mainSessionKey"), QStringLiteral("agent:main:main") } };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray chatsPayload()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QJsonArray chats;
    for (int i = 0; i < chatCount; ++i) {
        QJsonObject chat;
        chat[QStringLiteral("id")] = QStringLiteral("c%1").arg(i);
        if (i % 5)
            chat[QStringLiteral("title")] = QStringLiteral("Synced chat %1 about the garden").arg(i);
        chat[QStringLiteral("updatedAt")] = double(now - qint64(i) * 90'000);
        if (i % 10 == 0)
            chat[QStringLiteral("macSessionKey")] = QStringLiteral("agent:main:whatsapp:dm:%1").arg(i + 2);
        chats.append(chat);
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("chats"), chats } }).toJson(QJsonDocument::Compact);
}

HistoryListModel::Dependencies benchDependencies()
{
    static const QByteArray sessions = sessionsPayload();
    static const QByteArray chats = chatsPayload();
    HistoryListModel::Dependencies deps;
    // Answers at once: the benchmark measures the app's own work, not a socket.
    deps.request = [](QString method, std::optional<AnyCodable::Object>) -> QCoro::Task<QByteArray> {
        co_return method == QLatin1String("sessions.list") ? sessions : chats;
    };
    deps.connectionMode = [] { return ConnectionMode::local; };
    deps.configuredURL = [] { return std::optional<QUrl>(); };
    deps.email = [] { return std::optional<QString>(); };
    deps.defaults = std::make_shared<UserDefaults>();
    return deps;
}

void settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void paint(QWidget &widget)
{
    QPixmap target(widget.size());
    widget.render(&target);
}

void BM_HistoryFirstPaint(benchmark::State &state)
{
    const HistoryListModel::Dependencies deps = benchDependencies();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        HistoryListModel model(deps);
        VantrelHistoryView view(model, [](const QString &) {});
        view.resize(820, 760);
        view.show(); // loads; the answers come at once
        while (model.isLoading())
            settle();
        paint(view);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["first_paint_ms"] = timer.nsecsElapsed() / 1e6;
        state.counters["rows"] = double(view.shownEntries().size());
    }
}

void BM_HistorySearchKeystroke(benchmark::State &state)
{
    const HistoryListModel::Dependencies deps = benchDependencies();
    HistoryListModel model(deps);
    VantrelHistoryView view(model, [](const QString &) {});
    view.resize(820, 760);
    view.show();
    while (model.isLoading())
        settle();
    paint(view);
    const QString typed = QStringLiteral("garden 12");
    double worst = 0;
    for (auto _ : state) {
        for (int i = 1; i <= typed.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            view.searchField()->setText(typed.left(i));
            paint(view);
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
        view.searchField()->clear();
        paint(view);
    }
    state.counters["worst_keystroke_ms"] = worst;
    state.counters["keystrokes"] = double(typed.size());
}

} // namespace

BENCHMARK(BM_HistoryFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(argc, argv);
}
