#pragma once
// The command-line tool prompt of the app: an application-modal message box, opened without an
// event loop of its own and awaited, standing over the primary window on screen (onboarding or
// the main window). "Open Settings" brings up the General settings page, where the tool can be
// installed later.

#include "Vantrel/Gateway/CLIInstallPrompter.h"

#include <functional>

namespace vantrel {

class CLIInstallPromptBox final : public CLIInstallPromptPresenter
{
public:
    // `openGeneralSettings`: the main window on its Settings tab, General page.
    explicit CLIInstallPromptBox(std::function<void()> openGeneralSettings);

    QCoro::Task<Choice> ask() override;
    void showFinished(const QString &status) override;
    void openSettings() override;

    static QString title() { return QStringLiteral("Install Vantrel CLI?"); }

private:
    std::function<void()> m_openGeneralSettings;
};

} // namespace vantrel
