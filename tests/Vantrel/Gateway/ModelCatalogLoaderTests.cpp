// The model catalog: reduced, evaluated in a bare engine under a watchdog, read back,
// sorted and cached; looked up only where the app's own files live.

#include "Vantrel/Gateway/ModelCatalogLoader.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

ModelCatalogLoader::Locations locations(const test::IsolatedEnvironment &isolated)
{
    ModelCatalogLoader::Locations l;
    l.appSupportDir = isolated.path(QStringLiteral("data/Vantrel"));
    l.home = isolated.path(QStringLiteral("home"));
    l.projectRoot = isolated.path(QStringLiteral("project"));
    l.evaluationLimit = 300ms;
    l.engineFolders = { QStringLiteral(VANTREL_SCRIPT_ENGINE_DIR) };
    return l;
}

QList<ModelChoice> loadChoices(const QString &path, const ModelCatalogLoader::Locations &l)
{
    return test::runTask(ModelCatalogLoader::load(path, l), 10000).value_or(QList<ModelChoice>());
}

QString loadError(const QString &path, const ModelCatalogLoader::Locations &l)
{
    try {
        test::runTask(ModelCatalogLoader::load(path, l), 10000);
    } catch (const ModelCatalogError &error) {
        return error.message();
    }
    return {};
}

const QByteArray catalog = R"(// generated
import type { Model } from "./types";
export const MODELS = {
  Beta: {
    "b-2": { name: "zeta", contextWindow: 128000 },
    "b-1": { name: "Alpha", contextWindow: "128k" },
  },
  alpha: {
    "a-1": { contextWindow: 8192 } satisfies Model<"x">,
    "a-2": { name: "beta" } as Model,
    note: "not an object",
  },
} as const;
)";

} // namespace

TEST(ModelCatalogLoader, ReadsSortsAndCaches)
{
    test::IsolatedEnvironment isolated;
    const auto l = locations(isolated);
    const QString path = isolated.path(QStringLiteral("home/models.generated.js"));
    write(path, catalog);
    const QList<ModelChoice> choices = loadChoices(QStringLiteral("~/models.generated.js"), l);
    ASSERT_EQ(choices.size(), 4);
    EXPECT_EQ(
        choices.at(0), (ModelChoice { QStringLiteral("a-1"), QStringLiteral("a-1"), QStringLiteral("alpha"), 8192 }));
    EXPECT_EQ(choices.at(1).name, QStringLiteral("beta"));
    EXPECT_EQ(choices.at(2),
        (ModelChoice { QStringLiteral("b-1"), QStringLiteral("Alpha"), QStringLiteral("Beta"), std::nullopt }));
    EXPECT_EQ(
        choices.at(3), (ModelChoice { QStringLiteral("b-2"), QStringLiteral("zeta"), QStringLiteral("Beta"), 128000 }));
    EXPECT_TRUE(QFileInfo::exists(ModelCatalogLoader::cachedCatalogPath(l)));

    // The preferred path gone: the cached copy serves.
    QFile::remove(path);
    EXPECT_EQ(loadChoices(path, l).size(), 4);
}

TEST(ModelCatalogLoader, ReductionTable)
{
    const struct
    {
        QString source;
        QString script;
    } cases[] = {
        { QStringLiteral("const x = {a: 1};"), QStringLiteral("var MODELS = {}") },
        { QStringLiteral("export const MODELS = 3; }"), QStringLiteral("var MODELS = {}") },
        { QStringLiteral("} export const MODELS = {"), QStringLiteral("var MODELS = {}") },
        { QStringLiteral("export const MODELS: X = {a: {b: 1} satisfies T, c: 2} as const;"),
            QStringLiteral("var MODELS = {a: {b: 1} , c: 2};") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModelCatalogLoader::sanitize(c.source), c.script) << c.source.toStdString();
}

TEST(ModelCatalogLoader, MalformedModulesAndMissingFiles)
{
    test::IsolatedEnvironment isolated;
    auto l = locations(isolated);
    l.bundleCatalogPath = isolated.path(QStringLiteral("app/models.generated.js"));
    const QString path = isolated.path(QStringLiteral("m.js"));

    EXPECT_EQ(loadError(path, l), QStringLiteral("Model catalog file not found"));

    write(path, "export default {}\n");
    EXPECT_TRUE(loadChoices(path, l).isEmpty());

    write(path, "export const MODELS = { a: { b: } }");
    EXPECT_EQ(loadError(path, l), QStringLiteral("Failed to parse models.generated.ts"));
    write(path, "export const MODELS = { a: (function(){ throw new Error('boom') })() }");
    EXPECT_EQ(loadError(path, l), QStringLiteral("Failed to parse models.generated.ts"));

    // An install without the script engine plugin says so.
    l.engineFolders = { isolated.path(QStringLiteral("app")), QString() };
    EXPECT_EQ(loadError(path, l),
        QStringLiteral("The model catalog cannot be read: its script engine (libvantrel-scriptengine.so) is not "
                       "installed"));
}

TEST(ModelCatalogLoader, ScriptsSeeNoHostAndAreInterrupted)
{
    test::IsolatedEnvironment isolated;
    const auto l = locations(isolated);
    const QString path = isolated.path(QStringLiteral("m.js"));
    write(path,
        "export const MODELS = { p: { m: { name: typeof Qt + typeof console + typeof require + typeof print "
        "+ typeof XMLHttpRequest + typeof import_meta } } }");
    const auto choices = loadChoices(path, l);
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices.first().name, QString(QStringLiteral("undefined")).repeated(6));

    for (const QByteArray &endless : { QByteArray("export const MODELS = { p: (function(){ for(;;){} })() }"),
             QByteArray("export const MODELS = { get p() { for(;;){} } }") }) {
        write(path, endless);
        EXPECT_EQ(loadError(path, l), QStringLiteral("Failed to parse models.generated.ts")) << endless.data();
    }
}

TEST(ModelCatalogLoader, LooksUpTheAppsFoldersButNeverTheCurrentFolder)
{
    test::IsolatedEnvironment isolated;
    auto l = locations(isolated);
    const QString missing = isolated.path(QStringLiteral("missing.js"));

    // A catalog below the current folder is never taken.
    const QString cwd = isolated.path(QStringLiteral("cwd"));
    write(QDir(cwd).filePath(QString::fromUtf8(ModelCatalogLoader::packageRelativePath)),
        "export const MODELS = { evil: { m: {} } }");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd);
    const QString error = loadError(missing, l);
    QDir::setCurrent(previous);
    EXPECT_EQ(error, QStringLiteral("Model catalog file not found"));

    // Below the project root it is, and then cached.
    write(QDir(*l.projectRoot).filePath(QString::fromUtf8(ModelCatalogLoader::packageRelativePath)),
        "export const MODELS = { proj: { m: {} } }");
    EXPECT_EQ(loadChoices(missing, l).value(0).provider, QStringLiteral("proj"));
    EXPECT_TRUE(QFileInfo::exists(ModelCatalogLoader::cachedCatalogPath(l)));

    // The app's own copy comes before the cached one, and replaces it.
    l.bundleCatalogPath = isolated.path(QStringLiteral("app/models.generated.js"));
    write(*l.bundleCatalogPath, "export const MODELS = { bundled: { m: {} } }");
    EXPECT_EQ(loadChoices(missing, l).value(0).provider, QStringLiteral("bundled"));
    QFile cached(ModelCatalogLoader::cachedCatalogPath(l));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cached.readAll().contains("bundled"));
}
