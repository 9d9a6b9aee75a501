#include "ModelCatalogLoader.h"

#include "CommandResolver.h"
#include "Vantrel/Support/AppPluginFolders.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Platform/XdgFolders.h"
#include "VantrelProtocol/Json.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace vantrel::ModelCatalogLoader {

using protocol::AnyCodable;

namespace {

Logger modelCatalogLoaderLogger()
{
    return Logger::make(QStringLiteral("models"));
}

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

struct Resolved
{
    QString path;
    bool shouldCache = false;
};

std::optional<QString> nodeModulesCatalogPath(const Locations &locations)
{
    // Only below the gateway project: a catalog below the current folder could be anyone's.
    if (!locations.projectRoot)
        return std::nullopt;
    const QString candidate = QDir(*locations.projectRoot).filePath(QString::fromUtf8(packageRelativePath));
    return isReadableFile(candidate) ? std::optional<QString>(candidate) : std::nullopt;
}

std::optional<Resolved> resolvePath(const QString &preferred, const Locations &locations)
{
    const QString cached = cachedCatalogPath(locations);
    if (isReadableFile(preferred))
        return Resolved { preferred, QFileInfo(preferred).absoluteFilePath() != QFileInfo(cached).absoluteFilePath() };
    if (locations.bundleCatalogPath && isReadableFile(*locations.bundleCatalogPath)
        && *locations.bundleCatalogPath != preferred) {
        modelCatalogLoaderLogger().warning(
            QStringLiteral("model catalog path missing; falling back to bundled catalog"));
        return Resolved { *locations.bundleCatalogPath, true };
    }
    if (cached != preferred && isReadableFile(cached)) {
        modelCatalogLoaderLogger().warning(
            QStringLiteral("model catalog path missing; falling back to cached catalog"));
        return Resolved { cached, false };
    }
    const auto installed = nodeModulesCatalogPath(locations);
    if (!installed || *installed == preferred)
        return std::nullopt;
    modelCatalogLoaderLogger().warning(
        QStringLiteral("model catalog path missing; falling back to node_modules catalog"));
    return Resolved { *installed, true };
}

void cacheCatalog(const QString &sourcePath, const Locations &locations)
{
    const QString target = cachedCatalogPath(locations);
    QString failure;
    // The app's data folder and the cache folder in it are private to the user.
    if (const auto error = PrivateFolder::ensure(QFileInfo(target).path(), locations.appSupportDir))
        failure = *error;
    else if (QFileInfo::exists(target) && !QFile::remove(target))
        failure = QStringLiteral("cannot remove ") + target;
    else if (QFile source(sourcePath); !source.copy(target))
        failure = source.errorString();
    if (failure.isEmpty())
        modelCatalogLoaderLogger().debug(QStringLiteral("model catalog cached file=") + QFileInfo(target).fileName());
    else
        modelCatalogLoaderLogger().warning(QStringLiteral("model catalog cache failed: ") + failure);
}

// The script engine's entry point, from its plugin (ScriptEngine/ModelCatalogScript.cpp).
using EvaluateEntry = bool (*)(const QString *script, qint64 limitMs, QByteArray *json, QString *warning);

// Resolved from the first folder that has the plugin; later reads find it loaded at once.
EvaluateEntry scriptEngine(const QStringList &folders)
{
    QStringList failures;
    const QList<QFunctionPointer> entries
        = AppPluginFolders::resolve(folders, scriptEngineLibrary, { "vantrelEvaluateModelCatalog" }, &failures);
    if (!entries.isEmpty())
        return reinterpret_cast<EvaluateEntry>(entries.first());
    modelCatalogLoaderLogger().error(
        QStringLiteral("model catalog script engine not available: ") + failures.join(QStringLiteral("; ")));
    return nullptr;
}

// Evaluates the script and hands back MODELS as JSON text; absent when unusable.
std::optional<QByteArray> evaluateModels(const QString &script, const Locations &locations)
{
    const EvaluateEntry evaluate = scriptEngine(locations.engineFolders);
    if (!evaluate)
        throw ModelCatalogError(QStringLiteral("The model catalog cannot be read: its script engine (%1) is not "
                                               "installed")
                                    .arg(QLatin1String(scriptEngineLibrary)),
            3);
    QByteArray json;
    QString warning;
    const bool usable = evaluate(&script, qint64(locations.evaluationLimit.count()), &json, &warning);
    if (!warning.isEmpty())
        modelCatalogLoaderLogger().warning(QStringLiteral("model catalog JS exception: ") + warning);
    if (!usable)
        return std::nullopt;
    return json;
}

} // namespace

Locations Locations::current()
{
    Locations locations;
    const ToolContext context = ToolContext::current();
    const QString data = XdgFolders::dataHome(context.environment, context.home);
    locations.appSupportDir = QDir(data).filePath(QStringLiteral("Vantrel"));
    const QString resources = context.resourceDir.value_or(QCoreApplication::applicationDirPath());
    locations.bundleCatalogPath = QDir(resources).filePath(QStringLiteral("models.generated.js"));
    locations.projectRoot = CommandResolver::projectRoot(context);
    locations.home = context.home;
    locations.engineFolders = AppPluginFolders::current();
    return locations;
}

QString cachedCatalogPath(const Locations &locations)
{
    return QDir(locations.appSupportDir).filePath(QStringLiteral("model-catalog/models.generated.js"));
}

QString sanitize(const QString &source)
{
    const QString empty = QStringLiteral("var MODELS = {}");
    const QString marker = QStringLiteral("export const MODELS");
    const qsizetype at = source.indexOf(marker);
    if (at < 0)
        return empty;
    const qsizetype open = source.indexOf(QLatin1Char('{'), at + marker.size());
    if (open < 0)
        return empty;
    const qsizetype close = source.lastIndexOf(QLatin1Char('}'));
    if (close < open)
        return empty;
    QString body = source.mid(open, close - open + 1);
    static const QRegularExpression satisfiesClause(
        QStringLiteral("\\bsatisfies\\s+[^,}\\n]+"), QRegularExpression::MultilineOption);
    static const QRegularExpression asCast(QStringLiteral("\\bas\\s+[^;,\\n]+"), QRegularExpression::MultilineOption);
    body.remove(satisfiesClause);
    body.remove(asCast);
    return QStringLiteral("var MODELS = ") + body + QLatin1Char(';');
}

QCoro::Task<QList<ModelChoice>> load(QString preferredPath, Locations locations)
{
    if (preferredPath.startsWith(QLatin1Char('~')))
        preferredPath = locations.home + preferredPath.mid(1);
    const auto resolved = resolvePath(preferredPath, locations);
    if (!resolved) {
        modelCatalogLoaderLogger().error(QStringLiteral("model catalog load failed: file not found"));
        throw ModelCatalogError(QStringLiteral("Model catalog file not found"));
    }
    modelCatalogLoaderLogger().debug(
        QStringLiteral("model catalog load start file=") + QFileInfo(resolved->path).fileName());

    QFile file(resolved->path);
    if (!file.open(QIODevice::ReadOnly))
        throw ModelCatalogError(QStringLiteral("Could not read the model catalog: ") + file.errorString(), 2);
    const QByteArray bytes = PrivateFiles::readAtMost(file, maxModuleBytes + 1);
    if (bytes.size() > maxModuleBytes)
        throw ModelCatalogError(QStringLiteral("The model catalog is larger than 16 MB"), 2);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString source = decoder.decode(bytes);
    if (decoder.hasError())
        throw ModelCatalogError(QStringLiteral("The model catalog is not UTF-8 text"), 2);

    const auto json = evaluateModels(sanitize(source), locations);
    const auto parsed = json ? protocol::Json::parse(*json) : std::nullopt;
    if (!parsed || !parsed->isObject()) {
        modelCatalogLoaderLogger().error(QStringLiteral("model catalog parse failed: MODELS missing"));
        throw ModelCatalogError(QStringLiteral("Failed to parse models.generated.ts"));
    }

    QList<ModelChoice> choices;
    const auto &providers = parsed->asObject();
    for (const auto &[provider, models] : providers) {
        if (!models.isObject())
            continue;
        for (const auto &[modelId, model] : models.asObject()) {
            if (!model.isObject())
                continue;
            ModelChoice choice;
            choice.id = modelId;
            choice.provider = provider;
            const AnyCodable *name = model.find(QStringLiteral("name"));
            choice.name = name && name->isString() ? name->asString() : modelId;
            const AnyCodable *window = model.find(QStringLiteral("contextWindow"));
            if (window && window->isInteger())
                choice.contextWindow = window->asInteger();
            choices << choice;
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(choices.begin(), choices.end(), [&](const ModelChoice &a, const ModelChoice &b) {
        if (a.provider == b.provider)
            return collator.compare(a.name, b.name) < 0;
        return collator.compare(a.provider, b.provider) < 0;
    });
    modelCatalogLoaderLogger().debug(QStringLiteral("model catalog loaded providers=")
        + QString::number(providers.size()) + QStringLiteral(" models=") + QString::number(choices.size()));
    if (resolved->shouldCache)
        cacheCatalog(resolved->path, locations);
    co_return choices;
}

} // namespace vantrel::ModelCatalogLoader
