#pragma once
// The command-line tool prompt of the app: an application-modal message box, opened without an
// event loop of its own and awaited, standing over the primary window on screen (onboarding or
// the main window). "Open Settings" brings up the General settings page, where the tool can be
// installed later. "Install CLI" is the default button of a box that comes by itself (at launch,
// after a mode change): it takes no key and no click until it has been in front for its guard
// (PromptFrontGuard), so what the user was typing elsewhere installs nothing.

#include "Vantrel/Gateway/CLIInstallPrompter.h"
#include "Vantrel/Support/Widgets/PromptFrontGuard.h"

#include <chrono>
#include <functional>

namespace vantrel {

class CLIInstallPromptBox final : public CLIInstallPromptPresenter
{
public:
    // `openGeneralSettings`: the main window on its Settings tab, General page.
    explicit CLIInstallPromptBox(std::function<void()> openGeneralSettings,
        std::chrono::milliseconds inputGuard = PromptFrontGuard::defaultInterval);

    QCoro::Task<Choice> ask() override;
    void showFinished(const QString &status) override;
    void openSettings() override;

    static QString title() { return QStringLiteral("Install Vantrel CLI?"); }

private:
    std::function<void()> m_openGeneralSettings;
    std::chrono::milliseconds m_inputGuard;
};

} // namespace vantrel
