#pragma once
// The permissions page: every permission the app can use, in one card, each with its state and
// a "Grant" button, and a "Refresh" button that re-reads them all. The states are the
// permission monitor's; the page only shows them and starts requests.

#include <QList>
#include <QWidget>

class QPushButton;

namespace vantrel {

class BusySpinner;
class OnboardingPermissions;
class PermissionRow;

class OnboardingPermissionsPage : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingPermissionsPage(OnboardingPermissions &permissions, QWidget *parent = nullptr);

    QList<PermissionRow *> rows() const { return m_rows; }
    QPushButton *refreshButton() const { return m_refresh; }
    // Shown beside "Refresh" while a request runs.
    BusySpinner *requestSpinner() const { return m_spinner; }

private:
    void syncStatus();
    void syncRequesting();

    OnboardingPermissions &m_permissions;
    QList<PermissionRow *> m_rows;
    QPushButton *m_refresh;
    BusySpinner *m_spinner;
};

} // namespace vantrel
