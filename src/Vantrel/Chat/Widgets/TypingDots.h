#pragma once
// The app's one typing indicator: three dots, one highlighted, the highlight stepping 0, 1, 2,
// 0, ... while the dots show. The chat view's bubble and the panel's card both carry one.

#include "Vantrel/Platform/ReduceMotionSetting.h"

#include <QColor>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace vantrel {

// Still when motion is reduced: by the host (`holdStill`, screenshots) or by the desktop's
// setting, followed while the dots live. A hidden indicator runs no timer. A step or a frame
// of the ease repaints only the dots whose drawn size or colour changed.
class TypingDots : public QWidget
{
    Q_OBJECT
public:
    // How the highlighted dot stands out.
    enum class Highlight {
        // Brighter and lifted, in white.
        lift,
        // Larger and brighter, in the colour given, each change eased.
        grow,
    };

    // `desktop`: the reduce-motion setting to follow (none: the app's shared one).
    explicit TypingDots(bool holdStill, QWidget *parent = nullptr, ReduceMotionSetting *desktop = nullptr);
    TypingDots(Highlight highlight, const QColor &color, int stepMs, bool holdStill, QWidget *parent = nullptr,
        ReduceMotionSetting *desktop = nullptr);

    bool reducesMotion() const;
    int activeDot() const { return m_activeDot; }
    bool isRunning() const { return m_timer.isActive(); }
    // Advances the highlight as one tick of the timer does.
    void tick();
    // Scale, opacity and upward lift of a dot as drawn now.
    qreal dotScale(int index) const;
    qreal dotOpacity(int index) const;
    qreal dotLift(int index) const;
    QSize sizeHint() const override;
    // Milliseconds for the grow's ease: a steady clock unless set (tests).
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    // One frame of the ease now, as its timer gives it.
    void easeFrame();
    bool isEasing() const { return m_easeTimer.isActive(); }
    // The ease is drawn 30 times a second: between two frames a dot's radius moves by at most
    // 0.4 of a pixel and its opacity by at most 0.13, too little for a step to show on a 7-point
    // dot, while 60 would paint twice as often.
    static constexpr int easeFrameMs = 33;
    // Where dot `index` is drawn, at its largest (with its antialiased edge).
    QRect dotBox(int index) const;

Q_SIGNALS:
    void activeDotChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncMotion();
    // The value of a dot for a highlighted index, eased from the previous one.
    qreal eased(int index, qreal highlighted, qreal rest) const;
    // What dot `index` is drawn as now: its box and its colour.
    struct DrawnDot
    {
        QRectF box;
        QColor color;
        bool operator==(const DrawnDot &) const = default;
    };
    DrawnDot drawnDot(int index) const;
    // Asks for a repaint of the dots that would be drawn differently from their last paint.
    void updateChangedDots();

    Highlight m_highlight = Highlight::lift;
    QColor m_color;
    bool m_holdStill;
    QPointer<ReduceMotionSetting> m_desktop;
    int m_activeDot = 0;
    int m_previousDot = 0;
    qreal m_progress = 1.0;
    QTimer m_timer;
    // The grow's ease from one highlighted dot to the next.
    QTimer m_easeTimer;
    QEasingCurve m_easing { QEasingCurve::InOutQuad };
    int m_easeMs = 300;
    qint64 m_easeStart = 0;
    std::function<qint64()> m_nowMs;
    QElapsedTimer m_steady;
    std::array<std::optional<DrawnDot>, 3> m_painted;
};

} // namespace vantrel
