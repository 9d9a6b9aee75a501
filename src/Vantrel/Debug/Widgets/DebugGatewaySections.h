#pragma once
// The Debug tab's sections about the local gateway: "Gateway startup" (attach only, without
// installing the service) and "Gateway" (its status, the deep-link key, its output and restart).
// The key is shown masked until the user reveals it.

#include "Vantrel/Debug/Widgets/DebugSettingsSection.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantrel {

class SettingsToggleRow;

class DebugGatewayServiceSection : public DebugSettingsSection
{
public:
    DebugGatewayServiceSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies);
    void refresh() override;
    void applyTones() override;

private:
    SettingsToggleRow *m_attachOnly = nullptr;
    QLabel *m_attachError = nullptr;
};

class DebugGatewaySection : public DebugSettingsSection
{
public:
    DebugGatewaySection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies);
    void refresh() override;
    // The gateway's status and output, and the restart button of the local mode.
    void refreshGateway();

private:
    QLabel *m_gatewayStatus = nullptr;
    QLineEdit *m_keyField = nullptr;
    QPushButton *m_keyReveal = nullptr;
    QPlainTextEdit *m_gatewayLog = nullptr;
    QPushButton *m_restartGateway = nullptr;
};

} // namespace vantrel
