#pragma once
// The permissions settings pane: the command-approval settings (when that view exists), a
// short explanation, an optional identity warning, the permission list, the location
// settings and "Restart onboarding", in a scrolling page.
//
// The pane shows status; its host supplies it (setStatus) and the refresh that re-reads it.
// makeLive() binds it to the shared permission monitor, registering while it is visible.

#include "Vantrel/Permissions/LocationAccessModel.h"
#include "Vantrel/Permissions/PermissionGrantFlow.h"
#include "Vantrel/Permissions/PermissionStatus.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vantrel {

class PermissionStatusList;
class UserDefaults;

class PermissionsSettings : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        PermissionStatusMap status;
        PermissionGrantFlow::Dependencies grantFlow;
        std::function<void()> showOnboarding;
        std::optional<QString> permissionIdentityIssue;
        std::shared_ptr<UserDefaults> defaults;
        LocationAccessModel::Request locationRequest;
        // The command-approval settings view shown at the top; none leaves the slot empty.
        QWidget *systemRunSettings = nullptr;
    };

    explicit PermissionsSettings(Inputs inputs, QWidget *parent = nullptr);
    // Over the shared permission monitor, manager and location requester, and the standard
    // settings; `systemRunSettings` (taken over, may be none) fills the command-approval slot.
    static PermissionsSettings *makeLive(
        std::function<void()> showOnboarding, QWidget *parent = nullptr, QWidget *systemRunSettings = nullptr);

    void setStatus(const PermissionStatusMap &status);

    PermissionStatusList *statusList() const { return m_list; }
    LocationAccessModel *locationModel() const { return m_location; }
    QComboBox *locationPicker() const { return m_picker; }
    QCheckBox *preciseSwitch() const { return m_precise; }
    QLabel *identityWarning() const { return m_warning; }
    QPushButton *restartOnboardingButton() const { return m_restart; }

Q_SIGNALS:
    void shown();
    void hidden();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildLocationSettings(QWidget *parent);
    void syncLocation();

    PermissionStatusList *m_list = nullptr;
    LocationAccessModel *m_location = nullptr;
    QComboBox *m_picker = nullptr;
    QCheckBox *m_precise = nullptr;
    QLabel *m_warning = nullptr;
    QPushButton *m_restart = nullptr;
};

} // namespace vantrel
