// The onboarding window offscreen: one backdrop frame at 630 × 830 (device pixel ratio 1 and
// 2), one frame of the page slide with every page of the longest page order built, the
// process's CPU share while the window sits on the welcome page with its backdrop animating,
// and the wizard's choice step over many options (built, laid out and first painted), which
// must grow linearly: 20,000 options within ten times 2,000's time, plus noise.
#include "BenchMain.h"
#include "BenchSupport.h"

#include "Vantrel/Onboarding/GradientDotsBackground.h"
#include "Vantrel/Onboarding/Widgets/GradientDotsView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWizardStepView.h"
#include "Vantrel/Support/Widgets/OpaqueCardRegion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

std::unique_ptr<OnboardingWindow> makeWindow(QTemporaryDir &home)
{
    OnboardingWindow::Dependencies d;
    d.flow.connectionMode = [] { return ConnectionMode::local; };
    d.flow.isSignedIn = [] { return true; };
    d.flow.wizard.request = [](QString, AnyCodable::Object) -> QCoro::Task<QByteArray> {
        co_return QByteArray(R"({"sessionId":"s","done":false,"step":{"id":"a","type":"note","title":"Hello"}})");
    };
    d.flow.wizard.activateLocalGateway = [] {};
    d.flow.wizard.waitForGatewayReady = [](double) -> QCoro::Task<bool> { co_return true; };
    d.flow.wizard.loadConfig = [] { return AnyCodable::Object {}; };
    d.workspace.loadConfig = []() -> QCoro::Task<AnyCodable::Object> { co_return AnyCodable::Object {}; };
    d.workspace.saveConfig = [](AnyCodable::Object) -> QCoro::Task<void> { co_return; };
    d.workspace.defaultFolder = [&home] { return home.filePath(QStringLiteral("workspace")); };
    d.workspace.connectionMode = [] { return ConnectionMode::local; };
    return std::make_unique<OnboardingWindow>(std::move(d));
}

void BM_BackgroundFrame(benchmark::State &state)
{
    const int dpr = int(state.range(0));
    GradientDotsBackground background;
    QImage frame(QSize(630, 830) * dpr, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    double time = 0;
    std::vector<qint64> latencies;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&frame);
        background.paint(painter, QSizeF(630, 830), time, background.hueRotation(time));
        painter.end();
        latencies.push_back(timer.nsecsElapsed());
        time += 1.0 / 60;
    }
    bench::reportPercentiles(state, latencies);
}

void BM_PageSlideFrame(benchmark::State &state)
{
    QTemporaryDir home;
    auto window = makeWindow(home);
    window->show();
    window->flow().setNeedsBootstrap(true); // the longest order: eight pages
    QCoreApplication::processEvents();
    QWidget *row = window->view()->pageRow();
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    std::vector<qint64> latencies;
    for (auto _ : state) {
        // One frame of a slide between the second and the third page.
        row->move(-630 - (step++ % 60) * 630 / 60, 0);
        QElapsedTimer timer;
        timer.start();
        window->render(&frame);
        latencies.push_back(timer.nsecsElapsed());
    }
    state.counters["pages"] = double(window->view()->builtPages().size());
    bench::reportPercentiles(state, latencies);
}

// The window on its welcome page for a few seconds: the process's CPU share and the main
// thread's (the window's own work: backdrop ticks, painting, flushing), as a percentage of one
// core, with the backdrop's ticks and the frames it asked for. Run it under xvfb-run with
// QT_QPA_PLATFORM=xcb to include the flushes to a real X server.
void BM_WelcomePageCpu(benchmark::State &state)
{
    QTemporaryDir home;
    auto window = makeWindow(home);
    window->show();
    QCoreApplication::processEvents();
    GradientDotsView *backdrop = window->view()->backdrop();
    for (auto _ : state) {
        const double before = bench::processCpuSeconds();
        const double threadBefore = bench::threadCpuMs();
        const int ticksBefore = backdrop->ticks();
        const int framesBefore = backdrop->framesRequested();
        QElapsedTimer wall;
        wall.start();
        // Idle in the event loop (spinning would measure the spin): the backdrop's timer runs.
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = double(wall.elapsed()) / 1000.0;
        state.counters["cpu_percent"] = 100.0 * (bench::processCpuSeconds() - before) / seconds;
        state.counters["main_thread_cpu_percent"] = (bench::threadCpuMs() - threadBefore) / 10.0 / seconds;
        state.counters["ticks_per_s"] = double(backdrop->ticks() - ticksBefore) / seconds;
        state.counters["frames_per_s"] = double(backdrop->framesRequested() - framesBefore) / seconds;
    }
}

// A multiple choice of N options, half of them ticked by the initial value, shown in a
// scrolling card as the wizard page shows it: setting the step, the layout and a first paint.
void BM_WizardChoiceStep(benchmark::State &state)
{
    const int n = int(state.range(0));
    QList<AnyCodable::Object> options;
    AnyCodable::Array initial;
    for (int i = 0; i < n; ++i) {
        options.append(AnyCodable::Object { { QStringLiteral("value"), QStringLiteral("v%1").arg(i) },
            { QStringLiteral("label"), QStringLiteral("Option %1").arg(i) },
            { QStringLiteral("hint"), QStringLiteral("Hint %1").arg(i) } });
        if (i % 2 == 0)
            initial.push_back(AnyCodable(QStringLiteral("v%1").arg(i)));
    }
    int round = 0;
    for (auto _ : state) {
        protocol::WizardStep step;
        step.id = QStringLiteral("choice-%1").arg(round++);
        step.type = AnyCodable(QStringLiteral("multiselect"));
        step.title = QStringLiteral("Pick");
        step.options = options;
        step.initialvalue = AnyCodable(initial);
        OnboardingWizardStepView view;
        view.resize(560, 800);
        view.show();
        view.setStep(step, false);
        QCoreApplication::processEvents();
        QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&frame);
        benchmark::DoNotOptimize(frame);
    }
    state.counters["options"] = n;
}

} // namespace

BENCHMARK(BM_WizardChoiceStep)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BackgroundFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSlideFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WelcomePageCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(argc, argv);
}

namespace {

// Where a backdrop frame's time goes on the welcome page: working out the dot colours, and the
// repaint of the backdrop with the content above it outside the cards.
void BM_WelcomeFrameParts(benchmark::State &state)
{
    QTemporaryDir home;
    auto window = makeWindow(home);
    window->show();
    QCoreApplication::processEvents();
    GradientDotsView *backdrop = window->view()->backdrop();
    std::vector<qint64> prepare;
    std::vector<qint64> repaint;
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 60;
        QElapsedTimer timer;
        timer.start();
        backdrop->background().prepare(QSizeF(backdrop->size()), time, backdrop->background().hueRotation(time));
        prepare.push_back(timer.nsecsElapsed());
        timer.restart();
        backdrop->repaint(QRegion(backdrop->rect()));
        repaint.push_back(timer.nsecsElapsed());
    }
    std::sort(prepare.begin(), prepare.end());
    std::sort(repaint.begin(), repaint.end());
    state.counters["prepare_p50_ms"] = double(prepare[prepare.size() / 2]) / 1e6;
    state.counters["repaint_p50_ms"] = double(repaint[repaint.size() / 2]) / 1e6;
}

} // namespace

BENCHMARK(BM_WelcomeFrameParts)->Unit(benchmark::kMillisecond)->Iterations(200);

namespace {

// The content drawn again with the backdrop's frames on the welcome page, over the same 200
// frames (10 s of glows at the backdrop's pace, on a fixed clock): paint events of the
// content and their pixels per frame. Arg 0 leaves out what the view says its cards cover;
// arg 1 only the cards' crosses of whole pixels inside the outline clear of the corners'
// squares, as the backdrop once did; arg 2 only OpaqueCardRegion's.
void BM_WelcomeFramesOverCards(benchmark::State &state)
{
    QTemporaryDir home;
    auto window = makeWindow(home);
    OnboardingView *view = window->view();
    GradientDotsView *backdrop = view->backdrop();
    double time = 0;
    backdrop->setClocks([&] { return time; }, [&] { return time; });
    window->show();
    QCoreApplication::processEvents();
    QRegion crosses;
    QRegion opaque;
    for (const OnboardingCard *card : view->findChildren<OnboardingCard *>()) {
        if (!card->isVisible() || card->visibleRegion().isEmpty())
            continue;
        const QRect box(card->mapTo(view, QPoint(0, 0)), card->size());
        const QRegion seen = card->visibleRegion().translated(box.topLeft());
        const int r = OnboardingCard::cornerRadius;
        crosses += (QRegion(box.adjusted(1, r, -1, -r)) + box.adjusted(r, 1, -r, -1)) & seen;
        opaque += OpaqueCardRegion::inside(box, r) & seen;
    }
    if (state.range(0) == 1)
        backdrop->setCoveredRegion([&] { return crosses; });
    else if (state.range(0) == 2)
        backdrop->setCoveredRegion([&] { return opaque; });
    struct ContentPaints : QObject
    {
        QObject *backdrop = nullptr;
        int paints = 0;
        qint64 pixels = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && watched != backdrop) {
                ++paints;
                for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                    pixels += qint64(r.width()) * r.height();
            }
            return false;
        }
    } content;
    content.backdrop = backdrop;
    qApp->installEventFilter(&content);
    constexpr int frames = 200;
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            time += GradientDotsView::tickIntervalMs / 1000.0;
            backdrop->tick();
            QCoreApplication::processEvents();
        }
    }
    qApp->removeEventFilter(&content);
    state.counters["content_paints_per_frame"] = double(content.paints) / frames;
    state.counters["content_pixels_per_frame"] = double(content.pixels) / frames;
    state.counters["covered_pixels"] = [&] {
        const QRegion covered = state.range(0) == 0 ? view->coveredByContent() : state.range(0) == 1 ? crosses : opaque;
        qint64 n = 0;
        for (const QRect &r : covered)
            n += qint64(r.width()) * r.height();
        return double(n);
    }();
}

} // namespace

BENCHMARK(BM_WelcomeFramesOverCards)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
