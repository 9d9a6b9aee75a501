#pragma once
// One row per permission, in the order of Capability, and a "Refresh" button. "Grant" runs
// the grant flow (Permissions/PermissionGrantFlow.h); the list shows its pending capability.

#include "Vantrel/Permissions/PermissionGrantFlow.h"
#include "Vantrel/Permissions/PermissionStatus.h"

#include <QWidget>

#include <map>

class QPushButton;

namespace vantrel {

class PermissionRow;

class PermissionStatusList : public QWidget
{
    Q_OBJECT
public:
    PermissionStatusList(PermissionStatusMap status, PermissionGrantFlow::Dependencies flow, QWidget *parent = nullptr);

    void setStatus(const PermissionStatusMap &status);
    PermissionGrantFlow &flow() { return *m_flow; }
    PermissionRow *row(Capability capability) const;
    QPushButton *refreshButton() const { return m_refresh; }

private:
    void showPending();

    PermissionGrantFlow *m_flow;
    std::map<Capability, PermissionRow *> m_rows;
    QPushButton *m_refresh = nullptr;
};

} // namespace vantrel
