// Builds the configuration form for a schema of 304 fields in objects nested five deep, first
// paint offscreen included, and measures one keystroke's update of the built form; and the
// form's field tree over N fields with N wildcard hints (what every draft change rebuilds).
// Goals: first build and paint <= 150 ms, one keystroke <= 5 ms, the field tree linear in N
// (4,000 fields and hints within four times 1,000's time, plus noise).
#include "BenchMain.h"
#include "Vantrel/Channels/ConfigDraftValues.h"
#include "Vantrel/ChannelsPane/ConfigFormModel.h"
#include "Vantrel/ChannelsPane/Widgets/ConfigSchemaFormView.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <benchmark/benchmark.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

class MemoryDraft final : public ConfigDraftAccess
{
public:
    std::optional<AnyCodable> configValue(const ConfigPath &path) const override
    {
        return configdraft::valueAtPath(AnyCodable(draft), path);
    }
    void updateConfigValue(const ConfigPath &path, const std::optional<AnyCodable> &value) override
    {
        if (const auto written = configdraft::writtenValue(AnyCodable(draft), path, value);
            written && written->isObject())
            draft = written->asObject();
    }
    const ConfigUiHints &configUiHints() const override { return hints; }

    AnyCodable::Object draft;
    ConfigUiHints hints;
};

// An object with two child objects per level down to `depth`, and 19 leaves at the bottom.
AnyCodable::Object schemaNode(int depth, int &leaves)
{
    AnyCodable::Object properties;
    if (depth == 0) {
        for (int i = 0; i < 19; ++i, ++leaves) {
            const QString key = QStringLiteral("field%1").arg(i);
            switch (i % 4) {
            case 0:
                properties[key] = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("string") } };
                break;
            case 1:
                properties[key] = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("integer") } };
                break;
            case 2:
                properties[key] = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("boolean") } };
                break;
            default:
                properties[key] = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("string") },
                    { QStringLiteral("enum"), AnyCodable::Array { QStringLiteral("a"), QStringLiteral("b") } } };
            }
        }
    } else {
        properties[QStringLiteral("left")] = schemaNode(depth - 1, leaves);
        properties[QStringLiteral("right")] = schemaNode(depth - 1, leaves);
    }
    return AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("object") },
        { QStringLiteral("title"), QStringLiteral("Level %1").arg(depth) },
        { QStringLiteral("properties"), properties } };
}

ConfigSchemaNode bigSchema()
{
    int leaves = 0;
    ConfigSchemaNode node(schemaNode(4, leaves)); // five levels of objects
    return node;
}

void BM_ConfigFormFirstBuildAndPaint(benchmark::State &state)
{
    const ConfigSchemaNode schema = bigSchema();
    MemoryDraft draft;
    for (auto _ : state) {
        ConfigSchemaFormView view(&draft);
        view.setSchema(schema, {});
        view.resize(640, 900);
        view.show();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_ConfigFormFirstBuildAndPaint)->Unit(benchmark::kMillisecond);

void BM_ConfigFormKeystroke(benchmark::State &state)
{
    const ConfigSchemaNode schema = bigSchema();
    MemoryDraft draft;
    ConfigSchemaFormView view(&draft);
    view.setSchema(schema, {});
    view.resize(640, 900);
    view.show();
    QLineEdit *edit = view.findChild<QLineEdit *>();
    QString text;
    for (auto _ : state) {
        text += QLatin1Char('x');
        edit->setText(text);
        Q_EMIT edit->textEdited(text); // writes the draft, as a typed key does
        view.sync();
    }
}
BENCHMARK(BM_ConfigFormKeystroke)->Unit(benchmark::kMicrosecond);

// N text fields in one group, and N wildcard hints "*.field<i>" (one per field): every field
// misses the exact key and is found among the wildcard keys.
void BM_ConfigFormWildcardHints(benchmark::State &state)
{
    const int n = int(state.range(0));
    AnyCodable::Object fields;
    for (int i = 0; i < n; ++i)
        fields[QStringLiteral("field%1").arg(i)]
            = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("string") } };
    const AnyCodable::Object group { { QStringLiteral("type"), QStringLiteral("object") },
        { QStringLiteral("properties"), fields } };
    const ConfigSchemaNode schema(AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("object") },
        { QStringLiteral("properties"), AnyCodable::Object { { QStringLiteral("group"), group } } } });
    MemoryDraft draft;
    for (int i = 0; i < n; ++i)
        draft.hints[QStringLiteral("*.field%1").arg(i)].label = QStringLiteral("Field %1").arg(i);
    for (auto _ : state) {
        const ConfigFormField form = configform::buildField(schema, {}, draft);
        benchmark::DoNotOptimize(form.children.size());
    }
    state.counters["fields"] = n;
}
BENCHMARK(BM_ConfigFormWildcardHints)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(argc, argv);
}
