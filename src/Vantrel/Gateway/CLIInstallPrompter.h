#pragma once
// Asks the user, at most once per app version, whether to install the command-line tool
// when the app is in local mode without it; then installs it or opens the General settings.
// The question itself goes through a presenter (a message box in the app, a fake in tests), so
// this logic stays free of widgets. The question is awaited, never run in an event loop of its
// own: while it is up, `isPrompting()` keeps a second one from opening.

#include "Vantrel/Gateway/CLIInstaller.h"
#include "Vantrel/Gateway/ConnectionMode.h"
#include "VantrelKit/Logging/Logger.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

namespace vantrel {

class CLIInstallPromptPresenter
{
public:
    enum class Choice { install, notNow, openSettings };
    virtual ~CLIInstallPromptPresenter() = default;
    // "Install Vantrel CLI?" with the buttons "Install CLI", "Not now", "Open Settings";
    // closing it without a button is "Not now".
    virtual QCoro::Task<Choice> ask() = 0;
    // "CLI install finished" with the last status text.
    virtual void showFinished(const QString &status) = 0;
    // The main window on its settings tab (general page).
    virtual void openSettings() = 0;
};

class CLIInstallPrompter : public QObject
{
    Q_OBJECT
public:
    static constexpr char promptedVersionKey[] = "vantrel.cliInstallPromptedVersion";

    struct Dependencies
    {
        std::function<ToolContext()> context;
        std::function<bool()> onboardingSeen;
        std::function<ConnectionMode()> connectionMode;
        std::function<std::optional<QString>()> appVersion;
        std::function<void(const QString &key, const QVariant &value)> storeDefault;
        CLIInstallPromptPresenter *presenter = nullptr;
        CLIInstaller::Options installerOptions;
    };

    explicit CLIInstallPrompter(Dependencies dependencies, QObject *parent = nullptr);

    bool shouldPrompt() const;
    void checkAndPromptIfNeeded(const QString &reason);
    bool isPrompting() const { return m_isPrompting; }

Q_SIGNALS:
    void installFinished(const QString &status);

private:
    QCoro::Task<void> prompt(QString reason);
    QCoro::Task<void> installCLI();

    Dependencies m_deps;
    Logger m_logger;
    bool m_isPrompting = false;
};

} // namespace vantrel
