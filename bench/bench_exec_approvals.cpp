// Exec approvals on the hot path: resolving and matching mixed command lines (shell wrappers,
// chains, env prefixes) against a 500-entry allowlist, and ensureFile on an unchanged
// 500-entry approvals file (which must not write).

#include "BenchLogging.h"
#include "Vantrel/ExecApprovals/ExecAllowlistMatcher.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

QList<ExecAllowlistEntry> allowlist(int count)
{
    QList<ExecAllowlistEntry> entries;
    for (int i = 0; i < count; ++i) {
        ExecAllowlistEntry entry;
        entry.id = QUuid::createUuid();
        switch (i % 4) {
        case 0:
            entry.pattern = QStringLiteral("/opt/tools%1/bin/*").arg(i);
            break;
        case 1:
            entry.pattern = QStringLiteral("/home/dev/project%1/**").arg(i);
            break;
        case 2:
            entry.pattern = QStringLiteral("/usr/local/bin/tool%1").arg(i);
            break;
        default:
            entry.pattern = QStringLiteral("~/bin/helper%1?").arg(i);
            break;
        }
        entries.append(entry);
    }
    ExecAllowlistEntry usr;
    usr.id = QUuid::createUuid();
    usr.pattern = QStringLiteral("/usr/bin/*");
    entries.append(usr);
    return entries;
}

QStringList argv(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *word : words)
        list.append(QString::fromUtf8(word));
    return list;
}

QList<QStringList> commands(int count)
{
    const QList<QStringList> shapes {
        argv({ "/usr/bin/git", "status" }),
        argv({ "sh", "-c", "ls -la && git status | grep modified" }),
        argv({ "env", "A=1", "B=2", "/usr/bin/printf", "x" }),
        argv({ "bash", "-lc", "env FOO=bar git log --oneline; echo done" }),
        argv({ "/opt/tools7/bin/run", "--fast" }),
        argv({ "sh", "-c", "echo $(rm -rf /)" }),
        argv({ "/usr/bin/env", "-i", "--", "/usr/local/bin/tool2", "arg" }),
        argv({ "sh", "-c", "cd /tmp && ./build.sh 2>&1 | tee log" }),
    };
    QList<QStringList> out;
    for (int i = 0; i < count; ++i)
        out.append(shapes.at(i % shapes.size()));
    return out;
}

void BM_ResolveAndMatch(benchmark::State &state)
{
    const QList<ExecAllowlistEntry> entries = allowlist(500);
    const auto lines = commands(10000);
    ExecEnvironment env { { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") } };
    for (auto _ : state) {
        qsizetype matched = 0;
        for (const QStringList &line : lines) {
            const QList<ExecCommandResolution> resolutions
                = ExecCommandResolution::resolveForAllowlist(line, std::nullopt, QStringLiteral("/tmp"), env);
            matched += ExecAllowlistMatcher::matchAll(entries, resolutions).size();
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["us_per_command"] = benchmark::Counter(double(lines.size()) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ResolveAndMatch)->Unit(benchmark::kMillisecond);

void BM_EnsureUnchangedFile(benchmark::State &state)
{
    QTemporaryDir dir;
    qputenv("VANTREL_STATE_DIR", dir.path().toUtf8());
    ExecApprovalsStore::updateAllowlist(QStringLiteral("main"), allowlist(500));
    const QString path = ExecApprovalsStore::fileURL();
    const QDateTime before = QFileInfo(path).lastModified();
    for (auto _ : state)
        benchmark::DoNotOptimize(ExecApprovalsStore::ensureFile());
    if (QFileInfo(path).lastModified() != before)
        state.SkipWithError("ensureFile wrote an unchanged file");
}
BENCHMARK(BM_EnsureUnchangedFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::silenceLogging();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
