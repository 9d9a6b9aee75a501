#pragma once
// The Debug tab's model catalog check: the catalog file's path (kept in the settings), and a
// reload that counts the models found or shows why none were. One reload at a time.
//
// Main thread only.

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;
struct ModelChoice;

class DebugModelCatalog : public QObject
{
    Q_OBJECT
public:
    static constexpr char modelCatalogPathKey[] = "vantrel.debug.modelCatalogPath";
    static constexpr char modelCatalogReloadBumpKey[] = "vantrel.debug.modelCatalogReloadBump";

    // Throws ModelCatalogError (or another exception) when no catalog is found.
    using LoadModels = std::function<QCoro::Task<QList<ModelChoice>>(QString path)>;

    DebugModelCatalog(std::shared_ptr<UserDefaults> defaults, LoadModels loadModels, QObject *parent = nullptr);

    QString modelCatalogPath() const;
    void setModelCatalogPath(const QString &path);
    std::optional<int> modelsCount() const { return m_modelsCount; }
    bool modelsLoading() const { return m_modelsLoading; }
    const std::optional<QString> &modelsError() const { return m_modelsError; }
    QCoro::Task<void> reloadModels();
    // A chosen file (absent: cancelled) becomes the catalog path and is loaded.
    QCoro::Task<void> catalogFileChosen(std::optional<QString> path);

    // For previews and screenshots: state as a reload would have left it.
    void showCatalogState(std::optional<int> count, std::optional<QString> error);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<UserDefaults> m_defaults;
    LoadModels m_loadModels;
    std::optional<int> m_modelsCount;
    bool m_modelsLoading = false;
    std::optional<QString> m_modelsError;
};

} // namespace vantrel
