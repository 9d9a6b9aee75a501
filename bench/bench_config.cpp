// Loading and saving a 1 MB gateway configuration, as strict JSON and as JSON5.
// Throughput is reported as bytes per second of configuration text.

#include "BenchLogging.h"
#include "Vantrel/Config/Json5Reader.h"
#include "Vantrel/Config/VantrelConfigFile.h"
#include "VantrelProtocol/Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

// A configuration shaped like a real one (channels, agents, skills), grown to about 1 MB.
ConfigRoot makeConfig(qsizetype targetBytes)
{
    AnyCodable::Object channels;
    int i = 0;
    while (true) {
        AnyCodable::Object channel {
            { QStringLiteral("enabled"), AnyCodable(i % 2 == 0) },
            { QStringLiteral("token"), AnyCodable(QStringLiteral("tok_%1_abcdefghijklmnopqrstuvwxyz").arg(i)) },
            { QStringLiteral("allowFrom"),
                AnyCodable(AnyCodable::Array { AnyCodable(QStringLiteral("+1555000%1").arg(i)),
                    AnyCodable(QStringLiteral("user%1@example.com").arg(i)) }) },
            { QStringLiteral("limits"),
                AnyCodable(AnyCodable::Object { { QStringLiteral("perMinute"), AnyCodable(qint64(60 + i)) },
                    { QStringLiteral("ratio"), AnyCodable(0.25 * i) } }) },
            { QStringLiteral("note"),
                AnyCodable(QStringLiteral("Channel number %1 with a description — ünïcödé").arg(i)) },
        };
        channels.insert_or_assign(
            QStringLiteral("channel%1").arg(i, 5, 10, QLatin1Char('0')), AnyCodable(std::move(channel)));
        ++i;
        if (i % 256 == 0) {
            const auto size = protocol::Json::serialize(AnyCodable(channels), protocol::Json::Format::Pretty)->size();
            if (size >= targetBytes)
                break;
        }
    }
    return { { QStringLiteral("gateway"),
                 AnyCodable(AnyCodable::Object { { QStringLiteral("mode"), AnyCodable("local") },
                     { QStringLiteral("port"), AnyCodable(qint64(18789)) } }) },
        { QStringLiteral("channels"), AnyCodable(std::move(channels)) } };
}

// The same configuration written the way people write JSON5 by hand: comments, bare keys,
// single quotes, trailing commas, hexadecimal.
QByteArray toJson5(const QByteArray &json)
{
    QByteArray out = "// gateway configuration, edited by hand\n";
    out.reserve(json.size() * 11 / 10);
    const QList<QByteArray> lines = json.split('\n');
    for (const QByteArray &line : lines) {
        QByteArray l = line;
        // "key": → key:  (keys here are plain identifiers)
        const qsizetype colon = l.indexOf("\": ");
        const qsizetype quote = l.indexOf('"');
        if (colon > 0 && quote >= 0 && quote < colon)
            l = l.left(quote) + l.mid(quote + 1, colon - quote - 1) + l.mid(colon + 1);
        if (l.contains("\"perMinute\"") || l.contains("perMinute:"))
            l += " // requests";
        out += l;
        out += '\n';
    }
    out.replace("\"local\"", "'local'");
    out.replace("18789", "0x4965");
    out.replace("}\n", "},\n");
    out.chop(2); // the comma after the root
    out += '\n';
    return out;
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    QByteArray json;
    QByteArray json5;
    ConfigRoot root;

    Fixture()
    {
        qputenv("VANTREL_STATE_DIR", dir.filePath(QStringLiteral("state")).toUtf8());
        QDir(dir.path()).mkpath(QStringLiteral("state"));
        path = dir.filePath(QStringLiteral("state/vantrel.json"));
        qputenv("VANTREL_CONFIG_PATH", path.toUtf8());
        root = makeConfig(1024 * 1024);
        json = *protocol::Json::serialize(AnyCodable(root), protocol::Json::Format::Pretty);
        json5 = toJson5(json);
        Json5Error error;
        const auto check = Json5Reader::parse(json5, &error);
        if (!check || AnyCodable(root) != *check)
            qFatal("the JSON5 fixture does not read back: %s", qPrintable(error.description()));
    }

    void write(const QByteArray &bytes) const
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write the fixture");
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_LoadJson(benchmark::State &state)
{
    Fixture &f = fixture();
    f.write(f.json);
    for (auto _ : state)
        benchmark::DoNotOptimize(VantrelConfigFile::loadDict());
    state.SetBytesProcessed(state.iterations() * f.json.size());
}

void BM_LoadJson5(benchmark::State &state)
{
    Fixture &f = fixture();
    f.write(f.json5);
    for (auto _ : state)
        benchmark::DoNotOptimize(VantrelConfigFile::loadDict());
    state.SetBytesProcessed(state.iterations() * f.json5.size());
}

void BM_ParseJson5Only(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Json5Reader::parse(f.json5));
    state.SetBytesProcessed(state.iterations() * f.json5.size());
}

// A save reads and checks the previous file, stamps, serialises and replaces atomically.
void BM_SaveOverJson(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.write(f.json);
        state.ResumeTiming();
        VantrelConfigFile::saveDict(f.root);
    }
    state.SetBytesProcessed(state.iterations() * f.json.size());
}

void BM_SaveOverJson5(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.write(f.json5);
        state.ResumeTiming();
        VantrelConfigFile::saveDict(f.root);
    }
    state.SetBytesProcessed(state.iterations() * f.json5.size());
}

BENCHMARK(BM_LoadJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJson5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson5Only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOverJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOverJson5)->Unit(benchmark::kMillisecond);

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
