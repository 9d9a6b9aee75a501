#pragma once
// The voice transcript panel: a frameless, non-activating, translucent tool window in the
// top-right corner holding a VoiceWakeOverlayView. Made once on the first present and reused
// (hidden, never closed). It takes keyboard focus only while the user edits the transcript.

#include "Vantrel/VoiceOverlay/VoiceWakeOverlayPanel.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace vantrel {

class VoiceWakeOverlayController;
class VoiceWakeOverlayView;

class VoiceWakeOverlayWindow final : public QObject, public VoiceWakeOverlayPanel
{
    Q_OBJECT
public:
    explicit VoiceWakeOverlayWindow(VoiceWakeOverlayController &controller);
    ~VoiceWakeOverlayWindow() override;

    // The controller's panel factory.
    static std::unique_ptr<VoiceWakeOverlayPanel> make(VoiceWakeOverlayController &controller);

    void present(const QRect &frame, bool firstShow) override;
    void moveTo(const QRect &frame) override;
    void fadeOut(Fade fade, std::function<void()> completion) override;
    void orderOut() override;
    void orderFront() override;
    bool isFading() const override { return m_fading; }

    QWidget *window() const;
    VoiceWakeOverlayView *view() const;

    static constexpr int presentMs = 180;
    static constexpr int moveMs = 120;
    static constexpr int fadeMs = 180;

private:
    void setAcceptsFocus(bool accepts);

    VoiceWakeOverlayController &m_controller;
    QPointer<QWidget> m_window;
    QPointer<VoiceWakeOverlayView> m_view;
    bool m_fading = false;
};

} // namespace vantrel
