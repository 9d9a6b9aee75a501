#pragma once
// Keeps the application's Dock (taskbar) presence in line with its rule: shown while the
// setting "vantrel.showDockIcon" is on or while at least one real window is on screen.
// Panels, popups and menus never count. Recomputed after window changes and after changes
// of the standard user defaults. Also says when the last real window went (the app is back in
// the tray), for what is done only then.

#include "Vantrel/Platform/DockPresenceSink.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace vantrel {

class UserDefaults;

struct WindowSnapshot
{
    bool visible = false;
    QSize size;
    bool isPanel = false; // tool windows, popups, tooltips, splash screens
    QString className;
    bool hasContent = false; // backed by a widget or scene, not a bare platform window
};

class DockIconManager : public QObject
{
    Q_OBJECT
public:
    using WindowLister = std::function<QList<WindowSnapshot>()>;

    static DockIconManager &shared();
    DockIconManager(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<DockPresenceSink> sink,
        WindowLister windows = {}, QObject *parent = nullptr);

    // Both return at once and act on the main thread.
    void updateDockVisibility();
    void temporarilyShowDock();

    static bool isRealWindow(const WindowSnapshot &window);
    // The application's top-level windows as the rule sees them.
    static QList<WindowSnapshot> applicationWindows();

Q_SIGNALS:
    // Real windows were on screen and none is now.
    void lastRealWindowGone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void setupObservers();
    void windowVisibilityChanged();

    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<DockPresenceSink> m_sink;
    WindowLister m_windows;
    int m_realWindows = 0;
};

} // namespace vantrel
