#pragma once
// The app's one typing indicator: three dots, one highlighted, the highlight stepping 0, 1, 2,
// 0, ... while the dots show. The chat view's bubble and the panel's card both carry one.

#include "Vantrel/Platform/ReduceMotionSetting.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace vantrel {

// Still when motion is reduced: by the host (`holdStill`, screenshots) or by the desktop's
// setting, followed while the dots live. A hidden indicator runs no timer.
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

    Highlight m_highlight = Highlight::lift;
    QColor m_color;
    bool m_holdStill;
    QPointer<ReduceMotionSetting> m_desktop;
    int m_activeDot = 0;
    int m_previousDot = 0;
    qreal m_progress = 1.0;
    QTimer m_timer;
    QVariantAnimation m_transition;
};

} // namespace vantrel
