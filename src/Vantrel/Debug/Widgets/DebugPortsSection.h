#pragma once
// The Debug tab's "Ports" section: checks who listens on the gateway's ports, shows a card per
// port with its listeners (an unexpected one in red) and kills one, asking first when it looks
// expected for the current mode. Commands are plain text, selectable.

#include "Vantrel/Debug/Widgets/DebugSettingsSection.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vantrel {

class DebugPortsSection : public DebugSettingsSection
{
public:
    DebugPortsSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies);
    void refresh() override;

private:
    void rebuildReports();
    QCoro::Task<void> askKill(qint32 pid, QString command);

    QProgressBar *m_portBusy = nullptr;
    QPushButton *m_checkPorts = nullptr;
    QPushButton *m_resetTunnel = nullptr;
    QLabel *m_killStatus = nullptr;
    QLabel *m_tunnelStatus = nullptr;
    QLabel *m_portHint = nullptr;
    QVBoxLayout *m_reports = nullptr;
    QString m_reportsSignature;
    bool m_reportsDark = false;
};

} // namespace vantrel
