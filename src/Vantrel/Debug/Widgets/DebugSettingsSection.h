#pragma once
// What the Debug tab is built from (its Dependencies) and the base of its sections. Each
// section builds its own controls, keeps them and shows the controller's state again when the
// tab asks it to (the controller changed, or the palette did).

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel {

class AppState;
class DebugSettingsController;
class GatewayProcessManager;
class HealthStore;

struct DebugSettingsDependencies
{
    DebugSettingsController *controller = nullptr; // default: one of its own
    AppState *state = nullptr; // default: the shared state
    GatewayProcessManager *gateway = nullptr; // default: the shared manager
    HealthStore *health = nullptr; // default: the shared store, if any
    // A design preview: the model catalog and the session store path are not loaded.
    bool preview = false;
    // True when the user chose the destructive button.
    std::function<QCoro::Task<bool>(QString title, QString text)> confirmKill;
    std::function<void(QString title, QString text)> alert;
    // Offers the catalog file chooser; calls back with the chosen file or nothing.
    std::function<void(QString startFolder, std::function<void(std::optional<QString>)> done)> chooseFile;
    std::function<void(QString path)> reveal; // shows a file in the file manager
    std::function<bool(const QString &folder)> openFolder;
    std::function<void(const QString &text)> copy; // to the clipboard
    std::function<void()> sendTestNotification;
    std::function<void()> openAgentEvents;
    std::function<void()> restartGateway;
    std::function<void()> restartApp;
    std::function<void()> restartOnboarding;
    std::optional<QString> cliPath; // default: the installed command-line tool
    QString binaryPath; // default: this executable
    qint64 pid = 0; // default: this process
};

// A section's content (the tab puts it under its title). Built without a parent, as the tab
// adds it to its page; it keeps its own copy of the dependencies, every default filled in.
class DebugSettingsSection : public QWidget
{
public:
    DebugSettingsSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
        : m_controller(controller)
        , m_deps(dependencies)
    {
    }

    // Shows the controller's state.
    virtual void refresh() { }
    // Sets the colours that follow the palette and that refresh() leaves as they are.
    virtual void applyTones() { }

protected:
    DebugSettingsController *m_controller;
    const DebugSettingsDependencies m_deps;
};

} // namespace vantrel
