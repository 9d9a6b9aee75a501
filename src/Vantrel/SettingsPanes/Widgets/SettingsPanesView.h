#pragma once
// The settings host, shown as the main window's Settings tab: a sidebar of the registered panes
// (SettingsPaneRegistry: the account page first, then `SettingsTab` order) beside the selected
// pane. "Debug" is listed only while the app state's debug pane is enabled. Panes are made when
// first selected and kept. When shown, the host selects the router's pending pane if it was
// asked for since the last show; while it exists it follows the router's requests. A request
// for a pane that is not listed changes nothing. Where the host is too narrow for the sidebar's
// titles beside a pane (a scaled laptop screen, a large desktop font), the sidebar shows the
// panes' glyphs only, each row still named for a screen reader and in its tooltip. Main thread
// only.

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
    // Whether the sidebar shows glyphs only (the host is narrow).
    bool compactSidebar() const { return m_compact; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildList();
    void updateRows();
    void setCompact(bool compact);

    AppState *m_state;
    SettingsSidebarScroll *m_sidebar;
    QStackedWidget *m_stack;
    QWidget *m_emptyPage;
    QList<SettingsPage> m_pages;
    QList<QAbstractButton *> m_rows;
    QHash<int, QWidget *> m_panes; // by page position
    std::optional<SettingsPage> m_current;
    quint64 m_honouredSerial = 0;
    bool m_compact = false;
};

} // namespace vantrel
