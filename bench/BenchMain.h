#pragma once
// The main of a benchmark of views: they paint into an offscreen window unless a platform is
// chosen (QT_QPA_PLATFORM), so a run needs no display.

#include "Vantrel/Platform/PlatformInstances.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace vantrel::bench {

// Makes the application and runs the benchmarks the command line asks for. `setUp` runs once
// the application exists, before the first benchmark; `tearDown` after the last one, while the
// application still exists.
inline int runViewBenchmarks(
    int argc, char **argv, const std::function<void()> &setUp = {}, const std::function<void()> &tearDown = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // What the app's composition root makes: the views reach them.
    const PlatformInstances platform;
    benchmark::Initialize(&argc, argv);
    if (setUp)
        setUp();
    benchmark::RunSpecifiedBenchmarks();
    if (tearDown)
        tearDown();
    benchmark::Shutdown();
    return 0;
}

} // namespace vantrel::bench
