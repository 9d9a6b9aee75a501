#pragma once
// The state and operations of the Debug settings tab, apart from its view. Each family of
// operations is its own small class, reached through this one: the attach-only switch, the icon
// override, the deep-link key, the port tools, the paths, the model catalog, the debug voice
// message and the canvas exercises. `changed` follows a change of any of them.
//
// Main thread only. The asynchronous operations run as tasks started by the caller; they are
// not serialised against each other except where a flag says so (port check button, catalog
// reload, debug voice). Every neighbour is reached through Dependencies, whose empty members
// take the application's live services.

#include "Vantrel/Connection/CanvasManaging.h"
#include "Vantrel/Debug/DebugActions.h"
#include "Vantrel/Debug/DebugAttachOnlySwitch.h"
#include "Vantrel/Debug/DebugCanvasExercises.h"
#include "Vantrel/Debug/DebugDeepLinkKey.h"
#include "Vantrel/Debug/DebugIconOverride.h"
#include "Vantrel/Debug/DebugModelCatalog.h"
#include "Vantrel/Debug/DebugPathSettings.h"
#include "Vantrel/Debug/DebugPortTools.h"
#include "Vantrel/Debug/DebugVoiceMessage.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/Usage/IconState.h"

#include <QDateTime>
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

class DebugSettingsController : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::shared_ptr<UserDefaults> defaults; // default: the standard defaults
        std::function<ToolContext()> toolContext; // default: ToolContext::current
        // Uninstalls the gateway's user service through the command-line tool.
        std::function<QCoro::Task<std::optional<QString>>()> uninstallGatewayService;
        // Puts the status icon under the override at once.
        std::function<void(IconOverrideSelection)> applyIconOverride;
        std::function<QCoro::Task<QList<PortGuardian::PortReport>>(ConnectionMode)> diagnosePorts;
        std::function<QCoro::Task<DebugActionResult>(qint64 pid)> killProcess;
        std::function<QCoro::Task<DebugActionResult>()> resetTunnel;
        // Throws ModelCatalogError (or another exception) when no catalog is found.
        std::function<QCoro::Task<QList<ModelChoice>>(QString path)> loadModels;
        std::function<QCoro::Task<DebugActionResult>()> sendDebugVoice;
        std::function<QCoro::Task<QString>()> deepLinkKey; // default: the deep-link handler's key
        CanvasManaging *canvas = nullptr; // default: the shared canvas manager
        std::function<QDateTime()> now; // default: the current time
        // The configuration file and the default session store file.
        std::function<QString()> configPath;
        std::function<QString()> defaultSessionStorePath;
    };

    explicit DebugSettingsController(QObject *parent = nullptr);
    explicit DebugSettingsController(Dependencies dependencies, QObject *parent = nullptr);
    ~DebugSettingsController() override;

    DebugAttachOnlySwitch &attachOnly() const { return *m_attachOnly; }
    DebugIconOverride &iconOverride() const { return *m_iconOverride; }
    DebugDeepLinkKey &deepLink() const { return *m_deepLink; }
    DebugPortTools &ports() const { return *m_ports; }
    DebugPathSettings &paths() const { return *m_paths; }
    DebugModelCatalog &catalog() const { return *m_catalog; }
    DebugVoiceMessage &voice() const { return *m_voice; }
    DebugCanvasExercises &canvas() const { return *m_canvas; }

Q_SIGNALS:
    void changed();

private:
    // Owned as children; the pointers never change after construction.
    DebugAttachOnlySwitch *m_attachOnly = nullptr;
    DebugIconOverride *m_iconOverride = nullptr;
    DebugDeepLinkKey *m_deepLink = nullptr;
    DebugPortTools *m_ports = nullptr;
    DebugPathSettings *m_paths = nullptr;
    DebugModelCatalog *m_catalog = nullptr;
    DebugVoiceMessage *m_voice = nullptr;
    DebugCanvasExercises *m_canvas = nullptr;
};

} // namespace vantrel
