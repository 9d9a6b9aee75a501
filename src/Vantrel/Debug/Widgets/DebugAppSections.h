#pragma once
// The Debug tab's sections about the app itself: "App" (health, the command-line tool, the
// process and its binary) and "Logs" (the gateway's log, the app's verbosity and its rolling
// diagnostics file).

#include "Vantrel/Debug/Widgets/DebugSettingsSection.h"

class QLabel;
class QLineEdit;

namespace vantrel {

class DebugAppSection : public DebugSettingsSection
{
public:
    DebugAppSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies);
    void refresh() override;
    // The health dot and summary line.
    void refreshHealth();

private:
    QLabel *m_healthDot = nullptr;
    QLabel *m_healthText = nullptr;
    QLineEdit *m_cliPath = nullptr;
};

class DebugLogsSection : public DebugSettingsSection
{
public:
    DebugLogsSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies);
};

} // namespace vantrel
