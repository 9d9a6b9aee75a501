// The Config tab on a schema of 3,000 fields (40 sections of 5 subsections of 15 fields) and a
// matching configuration, loaded from the in-process development gateway, offscreen:
// the first show of a section, switching between two shown sections, and one keystroke in a
// text field (the draft write and the form's update).
// Goals: first show of a section <= 150 ms, switching <= 50 ms, one keystroke <= 16 ms.
#include "BenchMain.h"
#include "DevGateway.h"
#include "DevGatewayChannelsHandlers.h"
#include "LoopbackGatewayConnection.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/ChannelsPane/Widgets/ConfigSchemaFormView.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/ConfigPane/Widgets/ConfigSettings.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/State/AppState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>

#include <benchmark/benchmark.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

constexpr int sections = 40;
constexpr int subsections = 5;
constexpr int fields = 15;

QString name(const char *prefix, int i)
{
    return QString::fromLatin1(prefix) + QString::number(i);
}

void seed(devgateway::DevGatewayState &state)
{
    AnyCodable::Object rootProperties;
    AnyCodable::Object config;
    for (int s = 0; s < sections; ++s) {
        AnyCodable::Object sectionProperties;
        AnyCodable::Object sectionValue;
        for (int u = 0; u < subsections; ++u) {
            AnyCodable::Object subProperties;
            AnyCodable::Object subValue;
            for (int f = 0; f < fields; ++f) {
                const QString key = name("field", f);
                switch (f % 4) {
                case 0:
                    subProperties[key] = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("string") } };
                    subValue[key] = AnyCodable(QStringLiteral("value"));
                    break;
                case 1:
                    subProperties[key] = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("integer") } };
                    subValue[key] = AnyCodable(qint64(f));
                    break;
                case 2:
                    subProperties[key] = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("boolean") } };
                    subValue[key] = AnyCodable(true);
                    break;
                default:
                    subProperties[key] = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("string") },
                        { QStringLiteral("enum"), AnyCodable::Array { QStringLiteral("a"), QStringLiteral("b") } } };
                    subValue[key] = AnyCodable(QStringLiteral("a"));
                }
            }
            sectionProperties[name("sub", u)]
                = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("object") },
                      { QStringLiteral("properties"), subProperties } };
            sectionValue[name("sub", u)] = AnyCodable(subValue);
        }
        rootProperties[name("section", s)] = AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("object") },
            { QStringLiteral("description"), QStringLiteral("A section of the benchmark's schema.") },
            { QStringLiteral("properties"), sectionProperties } };
        config[name("section", s)] = AnyCodable(sectionValue);
    }
    devgateway::channels::setConfigSchemaOverride(state,
        AnyCodable::Object {
            { QStringLiteral("type"), QStringLiteral("object") }, { QStringLiteral("properties"), rootProperties } },
        AnyCodable::Object {});
    state.config = config;
}

bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct Live
{
    Live()
    {
        gateway.reset(devgateway::DevGateway::start(0, token, QString()));
        seed(gateway->state());
        connection
            = test::loopbackConnection({ gateway->url(), token, std::nullopt }, test::unwiredConnectionEnvironment());
        configStore = std::make_unique<ConfigStore>(
            std::shared_ptr<ConfigGatewayRequester>(connection.get(), [](ConfigGatewayRequester *) {}),
            [] { return false; });
        appState = std::make_unique<AppState>(true);
        store = std::make_unique<ChannelsStore>(
            ChannelsStore::Dependencies { connection.get(), configStore.get(), appState.get() }, false);
        tab = std::make_unique<ConfigSettings>(store.get(), ConfigSettings::Options {});
        tab->resize(1100, 800);
        tab->show();
        waitUntil([this] { return store->configLoaded() && !store->configSchemaLoading(); });
        image = QImage(tab->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~Live()
    {
        tab.reset();
        store.reset();
    }
    void paint() { tab->render(&image); }

    const QString token = QStringLiteral("bench");
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<ConfigStore> configStore;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ChannelsStore> store;
    std::unique_ptr<ConfigSettings> tab;
    QImage image;
};

Live *g_live = nullptr;

Live &live()
{
    return *g_live;
}

void BM_ConfigTabFirstShowOfASection(benchmark::State &state)
{
    Live &l = live();
    int next = 1;
    for (auto _ : state) {
        // "All": the whole section's 75 fields, built and painted.
        l.tab->selectSection(name("section", next++ % sections));
        l.tab->selectSubsection(SubsectionSelection::all());
        l.paint();
    }
}
BENCHMARK(BM_ConfigTabFirstShowOfASection)->Unit(benchmark::kMillisecond);

void BM_ConfigTabSwitchSections(benchmark::State &state)
{
    Live &l = live();
    int i = 0;
    for (auto _ : state) {
        l.tab->selectSection(name("section", i++ % 2));
        l.paint();
    }
}
BENCHMARK(BM_ConfigTabSwitchSections)->Unit(benchmark::kMillisecond);

void BM_ConfigTabKeystroke(benchmark::State &state)
{
    Live &l = live();
    l.tab->selectSection(name("section", 3));
    l.tab->selectSubsection(SubsectionSelection::all());
    QLineEdit *edit = l.tab->form()->findChild<QLineEdit *>();
    edit->setFocus();
    QString text;
    for (auto _ : state) {
        text += QLatin1Char('x');
        edit->setText(text);
        Q_EMIT edit->textEdited(text); // the draft write and the form's update, as a typed key
    }
}
BENCHMARK(BM_ConfigTabKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(
        argc, argv, [] { g_live = new Live; }, [] { delete g_live; });
}
