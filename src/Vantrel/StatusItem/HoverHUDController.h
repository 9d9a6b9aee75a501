#pragma once
// The small activity panel that slides in under the status item while the pointer rests on
// it: shows after a short hover, stays while the pointer moves onto it, hides when the pointer
// leaves both, on outside clicks, or while the status menu or the chat panel is open.

#include "Vantrel/StatusItem/HoverPanelWindow.h"
#include "Vantrel/Usage/WorkActivitySource.h"

#include <QFont>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

// What the panel shows: "Working" or "Idle", the current or last tool, and a symbol.
struct HoverHUDContent
{
    bool working = false;
    QString title;
    QString detail;
    QString symbolName;

    static HoverHUDContent from(const WorkActivitySource &activity);
};

class HoverHUDController : public QObject
{
    Q_OBJECT
public:
    using AnchorProvider = std::function<std::optional<QRect>()>;

    struct Model
    {
        bool isVisible = false;
        bool isSuppressed = false;
        bool hoveringStatusItem = false;
        bool hoveringPanel = false;
    };

    struct Timing
    {
        int showDelayMs;
        int dismissDelayMs;
    };
    static constexpr Timing defaultTiming { 180, 250 };
    static constexpr int width = 360;
    static constexpr int height = 74;
    static constexpr int padding = 8;
    // The panel's height: `height`, taller where a larger desktop font grows its title and its
    // two lines of detail (the text scale's fonts).
    static int panelHeight();
    static QFont titleFont();
    static QFont detailFont();

    // `openChat` opens (or toggles) the chat panel of the main session under the anchor.
    HoverHUDController(std::function<HoverPanelWindow *()> makeWindow, std::function<QList<HoverScreen>()> screens,
        std::function<void(AnchorProvider)> openChat, Timing timing = defaultTiming, QObject *parent = nullptr);

    const Model &model() const { return m_model; }
    void statusItemHoverChanged(bool inside, AnchorProvider anchorProvider);
    void setSuppressed(bool suppressed);
    void panelHoverChanged(bool inside);
    void dismiss(const QString &reason);
    void openChat();

    QRect targetFrame() const;
    // Placement under the anchor, kept inside the screen's visible area with a margin; a
    // panel that cannot fit below the anchor (a tray at the bottom) goes above it.
    static QRect targetFrame(const std::optional<QRect> &anchor, const QList<HoverScreen> &screens);
    bool isShowPending() const { return m_showTimer.isActive(); }
    bool isDismissPending() const { return m_dismissTimer.isActive(); }

private:
    void present();
    void scheduleDismiss();
    void ensureWindow();
    void installDismissMonitor();
    void removeDismissMonitor();

    std::function<HoverPanelWindow *()> m_makeWindow;
    std::function<QList<HoverScreen>()> m_screens;
    std::function<void(AnchorProvider)> m_openChat;
    Model m_model;
    HoverPanelWindow *m_window = nullptr;
    bool m_monitorInstalled = false;
    AnchorProvider m_anchorProvider;
    // Children of the controller: they follow it to another thread and show up among its
    // children (the tests wait past them).
    QTimer m_showTimer { this };
    QTimer m_dismissTimer { this };
};

} // namespace vantrel
