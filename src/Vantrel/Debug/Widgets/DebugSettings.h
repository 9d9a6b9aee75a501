#pragma once
// The Debug tab of the settings window: a scrolling page with a header and the sections
// "Gateway startup", "App", "Gateway", "Logs", "Ports", "Paths", "Quick actions", "Canvas" and
// "Experiments". It draws the state of a DebugSettingsController, of the local gateway's
// manager, the health store and the app state, and calls the controller and the debug actions.
//
// Paths, listener commands, gateway output and evaluation results are plain text, selectable.
// The deep-link key is shown masked until the user reveals it. Dialogs (the kill confirmation,
// alerts, the catalog chooser) open without a nested event loop; every outside effect is a
// replaceable member of Dependencies so that tests and screenshots run without side effects.

#include "Vantrel/Debug/Widgets/DebugSettingsSection.h"

#include <QList>
#include <QScrollArea>

class QPushButton;

namespace vantrel {

class DebugAppSection;
class DebugGatewaySection;

class DebugSettings : public QScrollArea
{
    Q_OBJECT
public:
    using Dependencies = DebugSettingsDependencies;

    explicit DebugSettings(QWidget *parent = nullptr);
    explicit DebugSettings(Dependencies dependencies, QWidget *parent = nullptr);
    ~DebugSettings() override;

    DebugSettingsController *controller() const { return m_controller; }
    // For tests: finds a button by its text.
    QPushButton *button(const QString &text) const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildHeader();
    void refresh();
    void applyTones();

    Dependencies m_deps;
    DebugSettingsController *m_controller = nullptr;
    bool m_shownOnce = false;
    // The sections in page order; two of them also follow stores of their own.
    QList<DebugSettingsSection *> m_sections;
    DebugAppSection *m_appSection = nullptr;
    DebugGatewaySection *m_gatewaySection = nullptr;
};

} // namespace vantrel
