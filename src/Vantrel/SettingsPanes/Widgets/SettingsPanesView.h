#pragma once
// The settings host, shown as the main window's Settings tab: a sidebar of the registered panes
// (SettingsPaneRegistry: the account page first, then `SettingsTab` order) beside the selected
// pane. "Debug" is listed only while the app state's debug pane is enabled. Panes are made when
// first selected and kept. When shown, the host selects the router's pending pane if it was
// asked for since the last show; while it exists it follows the router's requests. A request for a pane that is not
// listed changes nothing. Main thread only.

#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QStackedWidget;

namespace vantrel {

class AppState;
class SettingsSidebarScroll;

class SettingsPanesView : public QWidget
{
    Q_OBJECT
public:
    // `state` may be null (then "Debug" is never listed).
    explicit SettingsPanesView(AppState *state, QWidget *parent = nullptr);

    QList<SettingsPage> listedPages() const { return m_pages; }
    std::optional<SettingsPage> currentPage() const { return m_current; }
    // Selects a listed page; false when it is not listed.
    bool select(SettingsPage page);
    QWidget *currentPane() const;
    QStringList sidebarTitles() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildList();
    void updateRows();

    AppState *m_state;
    SettingsSidebarScroll *m_sidebar;
    QStackedWidget *m_stack;
    QWidget *m_emptyPage;
    QList<SettingsPage> m_pages;
    QList<QAbstractButton *> m_rows;
    QHash<int, QWidget *> m_panes; // by page position
    std::optional<SettingsPage> m_current;
    quint64 m_honouredSerial = 0;
};

} // namespace vantrel
