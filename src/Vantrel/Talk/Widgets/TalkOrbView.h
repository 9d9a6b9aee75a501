#pragma once
// The talk overlay's content: a transparent 440 x 440 area with the orb in its top-right
// corner. The orb shows the phase and the microphone level (a breathing or pulsing ball, three
// expanding rings, and orbiting arcs while thinking) in the accent colour; a click pauses or
// resumes, a double click stops the speech, a drag moves the panel, and the small close
// button shown while the pointer is over the orb leaves talk mode. The animation timer runs
// only while the view is shown and talk mode is not paused.
//
// Where no compositor blends the panel with the desktop, its transparent pixels would show as
// black: the orb then sits on an opaque round disc, and the panel is shaped to what it draws
// (shape()), so no black box shows and clicks beside the orb reach what lies under it.
//
// A screen reader hears "Talk Mode" with the phase, the notice as the description, and can do
// what the clicks do: pause or resume (its press), stop the speech, leave talk mode.

#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/WrappedTextBlock.h"
#include "Vantrel/Talk/TalkOrbGeometry.h"
#include "Vantrel/Talk/TalkOverlayController.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel {

class TalkModeController;

class TalkOrbView : public QWidget, public PaintedText, public DrawnControl
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> togglePause;
        std::function<void()> stopSpeaking;
        std::function<void()> pauseForDrag;
        std::function<void()> exitTalkMode;
    };
    // The orb's actions on the talk mode controller.
    static Actions actionsFor(TalkModeController *controller);

    TalkOrbView(const TalkOverlayController *overlay, std::function<std::optional<QString>()> seamColorHex,
        Actions actions, QWidget *parent = nullptr);

    // Seconds for the animation; the wall clock unless set (screenshots fix it).
    void setTimeSource(std::function<double()> now) { m_now = std::move(now); }
    // Starts over as a freshly presented overlay: no hover, no drag.
    void reset();
    bool isAnimating() const { return m_frameTimer.isActive(); }
    double closeButtonOpacity() const { return m_closeOpacity; }

    QRectF orbRect() const;
    QRectF paddedOrbRect() const;
    QRectF closeButtonRect() const;
    // Whether a compositor blends the view with the desktop (the default); without one the orb
    // is drawn on an opaque disc.
    void setComposited(bool composited);
    bool isComposited() const { return m_composited; }
    // What the view draws: the rings' reach (the disc without a compositor), the close button
    // while it can be seen or clicked, and the notice. The panel is shaped to it.
    QRegion shape() const;
    // Where the notice under the orb is drawn.
    QRectF noticeRect(const QString &notice) const;
    // What a frame of the animation repaints: the rings' reach (the disc without a compositor)
    // and the close button.
    QRect frameArea() const;
    // How many times a notice was laid out (a count for tests).
    int noticeLayouts() const { return m_noticeText.layouts(); }

    QString readableText() const override;
    QList<Action> readerActions() const override;

Q_SIGNALS:
    // shape() changed: the notice came or went, or the close button showed or hid.
    void shapeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();
    void updateReadText();
    void setHovering(bool hovering);
    bool inOrb(QPointF position) const;
    void handlePress(QMouseEvent *event, int clickCount);
    void paintBall(QPainter &painter, const QColor &accent, double scale, bool paused) const;
    void paintNotice(QPainter &painter, const QString &notice) const;
    QFont noticeFont() const;
    void paintDisc(QPainter &painter) const;
    bool closeButtonInShape() const { return m_composited || m_closeOpacity > 0; }

    QPointer<const TalkOverlayController> m_overlay;
    std::function<std::optional<QString>()> m_seamColorHex;
    Actions m_actions;
    std::function<double()> m_now;
    QElapsedTimer m_clock;
    QTimer m_frameTimer;
    TalkOrbGeometry::ClickTracker m_clicks;
    bool m_hovering = false;
    double m_closeOpacity = 0;
    QVariantAnimation m_closeFade;
    bool m_pressOnClose = false;
    // Manual drag, where the window system cannot move the window itself.
    std::optional<QPoint> m_manualDragOffset;
    QString m_shownNotice;
    bool m_composited = true;
    bool m_closeWasInShape = true;
    QString m_noticeInShape;
    // The name a reader was last given.
    QString m_readName;
    // The notice's lines, laid out once for its text and font: the widest rings reach into its
    // box, so frames draw it again.
    mutable WrappedTextBlock m_noticeText;
};

} // namespace vantrel
