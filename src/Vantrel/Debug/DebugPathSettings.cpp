#include "DebugPathSettings.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {

using namespace Qt::StringLiterals;

DebugPathSettings::DebugPathSettings(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    m_gatewayRootInput = m_deps.defaults->string(QString::fromLatin1(projectRootKey))
                             .value_or(CommandResolver::projectRoot(m_deps.toolContext()));
}

void DebugPathSettings::saveRelayRoot()
{
    m_deps.defaults->setString(QString::fromLatin1(projectRootKey), m_gatewayRootInput);
    Q_EMIT changed();
}

void DebugPathSettings::resetRelayRoot()
{
    m_gatewayRootInput = QDir(m_deps.toolContext().home).filePath(u"Projects/vantrel"_s);
    saveRelayRoot();
}

void DebugPathSettings::loadSessionStorePath()
{
    QString path = m_deps.defaultSessionStorePath();
    QFile file(m_deps.configPath());
    if (file.open(QIODevice::ReadOnly)) {
        if (const std::optional<ConfigRoot> root = VantrelConfigFile::parseConfigData(file.readAll())) {
            const auto session = root->find(u"session"_s);
            if (session != root->end() && session->second.isObject()) {
                if (const protocol::AnyCodable *store = session->second.find(u"store"_s); store && store->isString())
                    path = store->asString();
            }
        }
    }
    m_sessionStorePath = path;
    Q_EMIT changed();
}

void DebugPathSettings::saveSessionStorePath()
{
    QString store = m_sessionStorePath.trimmed();
    if (store.isEmpty())
        store = m_deps.defaultSessionStorePath();
    const QString path = m_deps.configPath();
    ConfigRoot root;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_sessionStoreSaveError = u"Could not read "_s + path + u": "_s + file.errorString();
            Q_EMIT changed();
            return;
        }
        std::optional<ConfigRoot> parsed = VantrelConfigFile::parseConfigData(file.readAll());
        if (!parsed) {
            m_sessionStoreSaveError
                = u"The configuration file is not a JSON object; fix it before saving (nothing was changed)."_s;
            Q_EMIT changed();
            return;
        }
        root = std::move(*parsed);
    }
    protocol::AnyCodable::Object session;
    if (const auto it = root.find(u"session"_s); it != root.end() && it->second.isObject())
        session = it->second.asObject();
    session[u"store"_s] = protocol::AnyCodable(store);
    root[u"session"_s] = protocol::AnyCodable(std::move(session));
    const ConfigSaveOutcome outcome = VantrelConfigFile::saveDict(root);
    if (outcome.status == ConfigSaveOutcome::Status::written)
        m_sessionStoreSaveError.reset();
    else
        m_sessionStoreSaveError = outcome.message.isEmpty() ? u"The configuration was not saved."_s : outcome.message;
    Q_EMIT changed();
}

} // namespace vantrel
