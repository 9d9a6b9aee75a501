#pragma once
// The backdrop widget: paints GradientDotsBackground from a timer capped at 60 frames a second,
// which runs only while the widget is shown and its window is not minimised.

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
    // `clock`: seconds of the glows' motion (default: wall-clock seconds since 2001).
    explicit GradientDotsView(QWidget *parent = nullptr, std::function<double()> clock = {});

    bool isAnimating() const { return m_timer.isActive(); }
    GradientDotsBackground &background() { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTimer();

    GradientDotsBackground m_background;
    std::function<double()> m_clock;
    QTimer m_timer;
    QElapsedTimer m_sinceAppear;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace vantrel
