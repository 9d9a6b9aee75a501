#pragma once
// Whether a view is in front of the user, and the view's own timers run only then.
//
// A view is shown to the user while it and all its parents are visible (the other pages of a
// stack or tab are hidden) and its window is neither hidden nor minimised. Animations,
// refreshes and clocks of a view tick only while it is: a window closed to the tray, minimised,
// or a page not current wakes nothing. Qt sends a minimised window's widgets a hide event while
// they stay visible to isVisible(): that case is the one a view's own show and hide handling
// tends to get wrong.
//
// The watcher is a child of the view. Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QTimer;
class QWidget;

namespace vantrel {

class ShownToUser : public QObject
{
    Q_OBJECT
public:
    explicit ShownToUser(QWidget *view);

    static bool isShown(const QWidget *view);
    bool isShown() const { return m_shown; }

    // Keeps `timer` running exactly while the view is shown and `wanted` holds (none: always).
    // The timer is started and stopped here only; the view calls update() when `wanted` may
    // answer otherwise.
    void drive(QTimer *timer, std::function<bool()> wanted = {});
    // Looks again at whether the view is shown and what each driven timer wants.
    void update();

Q_SIGNALS:
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Driven
    {
        QPointer<QTimer> timer;
        std::function<bool()> wanted;
    };

    void watchWindow();

    QWidget *m_view;
    QPointer<QWidget> m_window;
    std::vector<Driven> m_driven;
    bool m_shown = false;
};

} // namespace vantrel
