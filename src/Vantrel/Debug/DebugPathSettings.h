#pragma once
// The Debug tab's paths: the gateway's project root (kept in the settings as typed) and the
// session store path (kept in the configuration file's "session.store", every other setting
// left as it was).
//
// Main thread only. A configuration file that is not a JSON object is never overwritten: the
// save is refused with a message.

#include "Vantrel/Gateway/ToolContext.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;

class DebugPathSettings : public QObject
{
    Q_OBJECT
public:
    static constexpr char projectRootKey[] = "vantrel.gatewayProjectRootPath";

    struct Dependencies
    {
        std::shared_ptr<UserDefaults> defaults;
        std::function<ToolContext()> toolContext;
        // The configuration file and the default session store file.
        std::function<QString()> configPath;
        std::function<QString()> defaultSessionStorePath;
    };

    explicit DebugPathSettings(Dependencies dependencies, QObject *parent = nullptr);

    const QString &gatewayRootInput() const { return m_gatewayRootInput; }
    void setGatewayRootInput(const QString &text) { m_gatewayRootInput = text; }
    void saveRelayRoot();
    void resetRelayRoot();
    const QString &sessionStorePath() const { return m_sessionStorePath; }
    void setSessionStorePath(const QString &text) { m_sessionStorePath = text; }
    const std::optional<QString> &sessionStoreSaveError() const { return m_sessionStoreSaveError; }
    void loadSessionStorePath();
    void saveSessionStorePath();

Q_SIGNALS:
    void changed();

private:
    Dependencies m_deps;
    QString m_gatewayRootInput;
    QString m_sessionStorePath;
    std::optional<QString> m_sessionStoreSaveError;
};

} // namespace vantrel
