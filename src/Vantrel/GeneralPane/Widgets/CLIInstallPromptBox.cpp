#include "Vantrel/GeneralPane/Widgets/CLIInstallPromptBox.h"

#include "Vantrel/StatusItem/Widgets/MessageBoxPrompt.h"

namespace vantrel {

CLIInstallPromptBox::CLIInstallPromptBox(std::function<void()> openGeneralSettings)
    : m_openGeneralSettings(std::move(openGeneralSettings))
{
}

QCoro::Task<CLIInstallPromptPresenter::Choice> CLIInstallPromptBox::ask()
{
    // Install is the default; "Not now" is what Escape and closing the box answer.
    const int chosen = co_await MessageBoxPrompt::choose(QMessageBox::Information, title(),
        QStringLiteral("Local mode needs the CLI so systemd can run the gateway."),
        { { QStringLiteral("Install CLI"), QMessageBox::AcceptRole },
            { QStringLiteral("Not now"), QMessageBox::RejectRole },
            { QStringLiteral("Open Settings"), QMessageBox::ActionRole } });
    switch (chosen) {
    case 0:
        co_return Choice::install;
    case 2:
        co_return Choice::openSettings;
    default:
        co_return Choice::notNow;
    }
}

void CLIInstallPromptBox::showFinished(const QString &status)
{
    MessageBoxPrompt::show(QMessageBox::Information, QStringLiteral("CLI install finished"), status);
}

void CLIInstallPromptBox::openSettings()
{
    if (m_openGeneralSettings)
        m_openGeneralSettings();
}

} // namespace vantrel
