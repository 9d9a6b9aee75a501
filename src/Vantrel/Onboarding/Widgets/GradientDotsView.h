#pragma once
// The backdrop widget: paints GradientDotsBackground from a timer capped at 60 frames a second,
// which runs only while the widget is shown and its window is not minimised.
//
// A tick repaints only what a user could see change: it works out the frame's dot colours
// first and asks for a repaint only once some dot has moved by a visible step, and then only
// outside what the content above covers opaquely (the cards), so those widgets are not painted
// again with every frame.

#include "Vantrel/Onboarding/GradientDotsBackground.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vantrel {

class GradientDotsView : public QWidget
{
    Q_OBJECT
public:
    // `clock`: seconds of the glows' motion (default: wall-clock seconds since 2001);
    // `hueClock`: seconds of the hue's turn (default: since the backdrop first appeared).
    explicit GradientDotsView(
        QWidget *parent = nullptr, std::function<double()> clock = {}, std::function<double()> hueClock = {});

    bool isAnimating() const { return m_timer.isActive(); }
    // Replaces the clocks given at construction (tests); a null one keeps its default.
    void setClocks(std::function<double()> clock, std::function<double()> hueClock);
    GradientDotsBackground &background() { return m_background; }

    // The part of this view that content above paints opaquely, in this view's coordinates.
    void setCoveredRegion(std::function<QRegion()> covered) { m_covered = std::move(covered); }
    // A dot is painted again once its colour has moved by this many levels of a channel.
    static constexpr int visibleChange = 3;
    // Ticks come 20 times a second (the cap is 60). The dots never move, only their colours
    // fade, by at most a few levels of a channel between two ticks at this pace, so a faster
    // pace would look the same on 1.4 point dots and cost more.
    static constexpr int tickIntervalMs = 50;
    // Timer ticks, and the ticks that asked for a repaint.
    int ticks() const { return m_ticks; }
    int framesRequested() const { return m_framesRequested; }
    // One tick now (tests and benchmarks).
    void tick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTimer();
    double hueSeconds();

    GradientDotsBackground m_background;
    std::function<double()> m_clock;
    std::function<double()> m_hueClock;
    QTimer m_timer;
    QElapsedTimer m_sinceAppear;
    QPointer<QWidget> m_watchedWindow;
    std::function<QRegion()> m_covered;
    // The dot colours of the last frame asked for.
    QList<QRgb> m_requested;
    int m_ticks = 0;
    int m_framesRequested = 0;
};

} // namespace vantrel
