#pragma once
// The hover panel's window: a frameless, non-activating rounded panel showing what the agent
// does ("Working"/"Idle", the current or last tool, a symbol).

#include "Vantrel/StatusItem/HoverPanelWindow.h"
#include "Vantrel/Usage/WorkActivitySource.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPropertyAnimation;

namespace vantrel {

class HoverPanel : public QWidget, public HoverPanelWindow
{
    Q_OBJECT
public:
    explicit HoverPanel(WorkActivitySource *activity, QWidget *parent = nullptr);

    // Called by the owner; wired to the controller.
    std::function<void(bool)> onHoverChanged;
    std::function<void()> onTapped;

    void refreshContent() override;
    QRect frame() const override { return geometry(); }
    void animatePresent(const QRect &from, const QRect &to, int durationMs) override;
    void animateFrame(const QRect &to, int durationMs) override;
    void animateDismissAndHide(int offsetX, int offsetY, int durationMs, std::function<void()> onHidden) override;
    void orderOut() override;
    void installClickMonitor(std::function<void(QPoint)> onPress) override;
    void removeClickMonitor() override;

    QString titleText() const;
    QString detailText() const;
    QString symbolName() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void animate(const QRect &to, double opacity, int durationMs, std::function<void()> done);

    WorkActivitySource *m_activity;
    QLabel *m_title;
    QLabel *m_detail;
    QLabel *m_glyph;
    QString m_symbol;
    bool m_working = false;
    std::function<void(QPoint)> m_clickMonitor;
    QPointer<QPropertyAnimation> m_geometryAnimation;
    QPointer<QPropertyAnimation> m_opacityAnimation;
};

} // namespace vantrel
