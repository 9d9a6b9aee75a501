// Feeds the exec allowlist requests built from arbitrary bytes (a fixed vocabulary of words,
// shell tokens, folders and overrides) and runs under dash and bash, with strace watching,
// every request the evaluation allows. A program started outside the allowlist is a finding.
// The corpus it keeps is replayed by the tests (ExecAllowlistCorpus).

#include "ExecShellOracle.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vantrel::exectest;

namespace {

// How many requests were evaluated and how many of them the evaluation let through and ran,
// printed when the fuzzer ends.
long evaluated = 0;
long ran = 0;

void report()
{
    std::fprintf(stderr, "exec allowlist: %ld variants evaluated, %ld allowed and run\n", evaluated, ran);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    std::atexit(report);
    const QStringList missing = ShellOracle::missingTools();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "missing: %s\n", qPrintable(missing.join(QLatin1Char(' '))));
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ShellOracle oracle;
    const ShellCase request = decodeFuzzInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const ShellRun &run : oracle.check(request)) {
        ++evaluated;
        ran += run.ran ? 1 : 0;
        if (run.allowed && !run.outside.isEmpty()) {
            std::fprintf(stderr, "escape: %s\n", qPrintable(run.describe()));
            std::abort();
        }
    }
    return 0;
}
