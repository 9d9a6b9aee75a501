#pragma once
// The Debug tab's "Paths" section: the project root the gateway is launched from, the session
// store's path and the model catalog file with its reload.

#include "Vantrel/Debug/Widgets/DebugSettingsSection.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel {

class DebugPathsSection : public DebugSettingsSection
{
public:
    DebugPathsSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies);
    void refresh() override;

private:
    QLineEdit *m_rootField = nullptr;
    QLineEdit *m_storeField = nullptr;
    QLabel *m_storeNote = nullptr;
    QLabel *m_catalogPath = nullptr;
    QPushButton *m_reloadModels = nullptr;
    QLabel *m_catalogStatus = nullptr;
};

} // namespace vantrel
