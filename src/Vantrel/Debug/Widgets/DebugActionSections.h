#pragma once
// The Debug tab's sections that act: "Quick actions" (a test notification, the agent events
// window, the debug voice message, restarts), "Canvas" (the canvas panel driven by hand) and
// "Experiments" (the tray icon override). Results and errors are plain text, selectable.

#include "Vantrel/Debug/Widgets/DebugSettingsSection.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel {

class DebugQuickActionsSection : public DebugSettingsSection
{
public:
    DebugQuickActionsSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies);
    void refresh() override;

private:
    QPushButton *m_debugVoice = nullptr;
    QLabel *m_debugVoiceLine = nullptr;
};

class DebugCanvasSection : public DebugSettingsSection
{
public:
    DebugCanvasSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies);
    void refresh() override;

private:
    QLineEdit *m_canvasStatus = nullptr;
    QLineEdit *m_canvasEval = nullptr;
    QWidget *m_snapshotRow = nullptr;
    QLineEdit *m_snapshotPath = nullptr;
    QLabel *m_canvasError = nullptr;
};

class DebugExperimentsSection : public DebugSettingsSection
{
public:
    DebugExperimentsSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies);
    void refresh() override;

private:
    QComboBox *m_iconOverride = nullptr;
};

} // namespace vantrel
