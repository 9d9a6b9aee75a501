#pragma once
// The talk overlay's panel: frameless, translucent, always on top, never activated, 440 x 440
// at the top right of the screen's available area, with the orb view as its content.
//
// The panel is shaped to what the orb draws, so the rest of its square lets clicks through (and,
// without a compositor, shows no black box); it moves down out of the way of the tray icon where
// the orb would cover it, and follows the icon while shown where the tray host lays its icons out
// again (another app's icon arrives, the panel is resized), until the user moves the orb.

#include "Vantrel/Talk/TalkOverlayController.h"

#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QTimer;
class QWidget;

namespace vantrel {

class TalkOrbView;
class TalkModeController;

class TalkOverlayPanel final : public TalkOverlaySurface
{
public:
    struct Surroundings
    {
        // Where the tray shows the app's icon, when it says.
        std::function<std::optional<QRect>()> trayIcon;
        // Whether a compositor blends translucent windows; DesktopCompositing when empty.
        std::function<bool()> composited;
    };

    TalkOverlayPanel(const TalkOverlayController *overlay, std::function<std::optional<QString>()> seamColorHex,
        TalkModeController *controller, Surroundings surroundings = {});
    ~TalkOverlayPanel() override;

    void present(bool animate) override;
    void dismiss(std::function<void()> completion) override;

    QWidget *window() const { return m_window; }
    TalkOrbView *orb() const { return m_orb; }
    // The panel's place on a screen whose available area is `available`, with nothing to avoid.
    static QRect targetFrame(const QRect &available);
    // How often a shown panel looks where the tray icon is now.
    static constexpr int trayFollowMs = 1000;

private:
    void applyShape();
    QRect placeFor(const std::optional<QRect> &trayIcon) const;
    void followTrayIcon();

    Surroundings m_surroundings;
    QPointer<QWidget> m_window;
    TalkOrbView *m_orb = nullptr;
    quint64 m_presents = 0;
    QTimer *m_trayFollow = nullptr;
    // Where the panel was put, and the tray icon it was kept clear of.
    QRect m_placed;
    std::optional<QRect> m_trayIconAt;
};

} // namespace vantrel
