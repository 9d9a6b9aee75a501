#pragma once
// The app's one indeterminate progress indicator: a faint ring with a turning arc.

#include <QColor>
#include <QWidget>

#include <optional>

namespace vantrel {

// It turns only while some of it is on screen: a hidden spinner, one in a minimised window, or
// one on a page slid out of view or scrolled away (still "visible" to Qt), runs no timer. Each step repaints only its
// own rectangle.
class BusySpinner : public QWidget
{
    Q_OBJECT
public:
    explicit BusySpinner(int size = 22, QWidget *parent = nullptr);

    // The arc's colour; without one it follows the palette's text colour.
    void setColor(const QColor &color);
    QSize sizeHint() const override { return { m_size, m_size }; }
    bool isTurning() const { return m_timer != 0; }
    int angle() const { return m_angle; }

    static constexpr int stepMs = 50;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchAncestors();
    void syncTimer();

    int m_size;
    int m_timer = 0;
    int m_angle = 0;
    std::optional<QColor> m_color;
};

} // namespace vantrel
