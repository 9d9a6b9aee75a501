#include "DebugModelCatalog.h"

#include "Vantrel/Config/ModelChoice.h"
#include "Vantrel/Gateway/ModelCatalogLoader.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Errors/VantrelError.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

DebugModelCatalog::DebugModelCatalog(std::shared_ptr<UserDefaults> defaults, LoadModels loadModels, QObject *parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_loadModels(std::move(loadModels))
{
}

QString DebugModelCatalog::modelCatalogPath() const
{
    return m_defaults->string(QString::fromLatin1(modelCatalogPathKey)).value_or(QString());
}

void DebugModelCatalog::setModelCatalogPath(const QString &path)
{
    m_defaults->setString(QString::fromLatin1(modelCatalogPathKey), path);
    Q_EMIT changed();
}

QCoro::Task<void> DebugModelCatalog::reloadModels()
{
    if (m_modelsLoading)
        co_return;
    QPointer<DebugModelCatalog> self(this);
    m_modelsLoading = true;
    m_modelsError.reset();
    const QString bumpKey = QString::fromLatin1(modelCatalogReloadBumpKey);
    m_defaults->set(bumpKey, UserDefaults::Value(m_defaults->integer(bumpKey).value_or(0) + 1));
    Q_EMIT changed();
    std::optional<QString> error;
    std::optional<int> count;
    try {
        const QList<ModelChoice> models = co_await m_loadModels(modelCatalogPath());
        count = int(models.size());
    } catch (...) {
        error = describeError(std::current_exception(), u"unknown error"_s);
    }
    if (!self)
        co_return;
    m_modelsCount = count;
    m_modelsError = error;
    m_modelsLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> DebugModelCatalog::catalogFileChosen(std::optional<QString> path)
{
    if (!path)
        co_return;
    setModelCatalogPath(*path);
    co_await reloadModels();
}

void DebugModelCatalog::showCatalogState(std::optional<int> count, std::optional<QString> error)
{
    m_modelsCount = count;
    m_modelsError = std::move(error);
    Q_EMIT changed();
}

} // namespace vantrel
