#pragma once
// The talk overlay's panel: frameless, translucent, always on top, never activated, 440 x 440
// at the top right of the screen's available area, with the orb view as its content.

#include "Vantrel/Talk/TalkOverlayController.h"

#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace vantrel {

class TalkOrbView;
class TalkModeController;

class TalkOverlayPanel final : public TalkOverlaySurface
{
public:
    TalkOverlayPanel(const TalkOverlayController *overlay, std::function<std::optional<QString>()> seamColorHex,
        TalkModeController *controller);
    ~TalkOverlayPanel() override;

    void present(bool animate) override;
    void dismiss(std::function<void()> completion) override;

    QWidget *window() const { return m_window; }
    TalkOrbView *orb() const { return m_orb; }
    // The panel's place on a screen whose available area is `available`.
    static QRect targetFrame(const QRect &available);

private:
    QPointer<QWidget> m_window;
    TalkOrbView *m_orb = nullptr;
    quint64 m_presents = 0;
};

} // namespace vantrel
