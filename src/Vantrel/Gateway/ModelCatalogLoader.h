#pragma once
// Turns the gateway project's generated model catalog module ("models.generated.js") into
// the app's sorted list of ModelChoice, without running the gateway: the module is cut down
// to its MODELS object literal and evaluated as a plain script in a bare QJSEngine (no host
// objects, no console, no module loader) under a watchdog that interrupts it after a few
// seconds; the result is read back as JSON. The engine is a plugin loaded the first time a
// catalog is read (libvantrel-scriptengine.so, looked for in AppPluginFolders), so the Qml
// library under it costs nothing in the many sessions that never read one.
//
// The module is looked up at the preferred path, then in the app's own resources, then in
// the cached copy, then below the gateway project root; never below the current folder.
// A copy of the file used is cached in the app's data folder.
//
// load() is a coroutine and reports failure by throwing ModelCatalogError.

#include "Vantrel/Config/ModelChoice.h"
#include "VantrelKit/Errors/VantrelError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace vantrel {

class ModelCatalogError : public VantrelError
{
public:
    explicit ModelCatalogError(QString description, int code = 1)
        : VantrelError(QStringLiteral("model catalog error"))
        , m_description(std::move(description))
        , m_code(code)
    {
    }
    QString message() const override { return m_description; }
    QString domain() const { return QStringLiteral("ModelCatalogLoader"); }
    int code() const { return m_code; }

private:
    QString m_description;
    int m_code;
};

namespace ModelCatalogLoader {

inline constexpr char packageRelativePath[] = "node_modules/@quenhart/pi-ai/dist/models.generated.js";
inline constexpr qint64 maxModuleBytes = 16 * 1024 * 1024;
// The script engine plugin's file name.
inline constexpr char scriptEngineLibrary[] = "libvantrel-scriptengine.so";

struct Locations
{
    QString appSupportDir; // the cached copy lives in <this>/model-catalog
    std::optional<QString> bundleCatalogPath; // the app's own copy, when it ships one
    std::optional<QString> projectRoot; // the gateway project checkout
    QString home; // for a leading "~"
    std::chrono::milliseconds evaluationLimit { 3000 };
    QStringList engineFolders; // where the script engine plugin is looked for, in order

    static Locations current();
};

QCoro::Task<QList<ModelChoice>> load(QString preferredPath, Locations locations = Locations::current());

// The module reduced to "var MODELS = {…};" (or "var MODELS = {}").
QString sanitize(const QString &source);
QString cachedCatalogPath(const Locations &locations);

} // namespace ModelCatalogLoader
} // namespace vantrel
