// The canvas panel: serving a 1 MB file through the "vantrel-canvas" mapping (goal: at most
// 20 ms), "canvas.present" of a local page until it finished loading with a warm web engine
// (goal: at most 150 ms), and "canvas.snapshot" of the default-size panel (goal: at most
// 250 ms). Run under Xvfb.

#include "BenchSupport.h"

#include "Vantrel/Canvas/CanvasPanelManager.h"
#include "Vantrel/Canvas/CanvasScheme.h"
#include "Vantrel/Canvas/Widgets/WebCanvas/CanvasWebSurface.h"
#include "Vantrel/Platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString canvasRoot()
{
    return folder().path() + QStringLiteral("/canvas");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void BM_ServeOneMegabyte(benchmark::State &state)
{
    writeFile(canvasRoot() + QStringLiteral("/main/big.js"), QByteArray(1024 * 1024, 'a'));
    const QUrl url(QStringLiteral("vantrel-canvas://main/big.js"));
    for (auto _ : state) {
        const CanvasScheme::Response answer = CanvasScheme::response(canvasRoot(), url);
        benchmark::DoNotOptimize(answer.body.size());
    }
}
BENCHMARK(BM_ServeOneMegabyte)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

struct Canvas
{
    Canvas()
    {
        CanvasPanelManager::Dependencies deps;
        deps.canvasRoot = canvasRoot();
        deps.environment.makeSurface = [this](CanvasSurface::Setup setup) -> std::unique_ptr<CanvasSurface> {
            auto finished = setup.hooks.loadFinished;
            setup.hooks.loadFinished = [this, finished] {
                ++loads;
                if (finished)
                    finished();
            };
            return std::make_unique<CanvasWebSurface>(std::move(setup));
        };
        deps.environment.defaults = std::make_shared<UserDefaults>();
        deps.environment.snapshotFolder = folder().path() + QStringLiteral("/snapshots");
        manager = std::make_unique<CanvasPanelManager>(std::move(deps));
        writeFile(canvasRoot() + QStringLiteral("/main/a.html"), "<!doctype html><h1>A</h1>");
        writeFile(canvasRoot() + QStringLiteral("/main/b.html"), "<!doctype html><h1>B</h1>");
        // Warm the engine: the first page of a process starts its helpers.
        present(QStringLiteral("a.html"));
    }
    void present(const QString &target)
    {
        const int before = loads;
        runTask(manager->showDetailed(QStringLiteral("main"), target, std::nullopt));
        spinUntil([&] { return loads > before; });
    }
    std::unique_ptr<CanvasPanelManager> manager;
    int loads = 0;
};

Canvas &canvas()
{
    static Canvas instance;
    return instance;
}

void BM_PresentLocalPage(benchmark::State &state)
{
    Canvas &c = canvas();
    bool flip = false;
    for (auto _ : state) {
        c.present(flip ? QStringLiteral("a.html") : QStringLiteral("b.html"));
        flip = !flip;
    }
}
BENCHMARK(BM_PresentLocalPage)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SnapshotDefaultPanel(benchmark::State &state)
{
    Canvas &c = canvas();
    for (auto _ : state) {
        const QString path = runTask(c.manager->snapshot(QStringLiteral("main"), std::nullopt));
        QFile::remove(path);
    }
}
BENCHMARK(BM_SnapshotDefaultPanel)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    CanvasWebSurface::registerScheme();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
