#include "Vantrel/GeneralPane/Widgets/CLIInstallPromptBox.h"

#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"

namespace vantrel {

CLIInstallPromptBox::CLIInstallPromptBox(
    std::function<void()> openGeneralSettings, std::chrono::milliseconds inputGuard)
    : m_openGeneralSettings(std::move(openGeneralSettings))
    , m_inputGuard(inputGuard)
{
}

QCoro::Task<CLIInstallPromptPresenter::Choice> CLIInstallPromptBox::ask()
{
    // Install is the default; "Not now" is what Escape and closing the box answer. The list is
    // made before the await (docs/coroutines.md, rule 2).
    QList<std::pair<QString, QMessageBox::ButtonRole>> buttons;
    buttons.append({ QStringLiteral("Install CLI"), QMessageBox::AcceptRole });
    buttons.append({ QStringLiteral("Not now"), QMessageBox::RejectRole });
    buttons.append({ QStringLiteral("Open Settings"), QMessageBox::ActionRole });
    // Over the window on screen when it comes (onboarding at launch, the main window after a
    // mode change), also when another of the app's windows has the focus.
    const QPointer<QWindow> over = AppWindowRouter::shownPrimaryWindow();
    const std::chrono::milliseconds guard = m_inputGuard;
    const int chosen = co_await MessageBoxPrompt::choose(QMessageBox::Information, title(),
        QStringLiteral("Local mode needs the CLI so systemd can run the gateway."), std::move(buttons), over, guard);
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
    MessageBoxPrompt::show(QMessageBox::Information, QStringLiteral("CLI install finished"), status,
        AppWindowRouter::shownPrimaryWindow());
}

void CLIInstallPromptBox::openSettings()
{
    if (m_openGeneralSettings)
        m_openGeneralSettings();
}

} // namespace vantrel
