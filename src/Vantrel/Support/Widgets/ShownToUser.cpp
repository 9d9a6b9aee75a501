#include "Vantrel/Support/Widgets/ShownToUser.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vantrel {

ShownToUser::ShownToUser(QWidget *view)
    : QObject(view)
    , m_view(view)
{
    m_view->installEventFilter(this);
    watchWindow();
    m_shown = isShown(m_view);
}

bool ShownToUser::isShown(const QWidget *view)
{
    if (!view || !view->isVisible())
        return false;
    const QWidget *window = view->window();
    return window->isVisible() && !window->isMinimized();
}

void ShownToUser::drive(QTimer *timer, std::function<bool()> wanted)
{
    m_driven.push_back({ timer, std::move(wanted) });
    update();
}

void ShownToUser::update()
{
    const bool shown = isShown(m_view);
    for (const Driven &driven : m_driven) {
        if (!driven.timer)
            continue;
        const bool run = shown && (!driven.wanted || driven.wanted());
        if (run && !driven.timer->isActive())
            driven.timer->start();
        else if (!run && driven.timer->isActive())
            driven.timer->stop();
    }
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged(shown);
}

void ShownToUser::watchWindow()
{
    // The view's window tells its minimising; a view moved into another window follows it.
    QWidget *window = m_view->window();
    if (window == m_window)
        return;
    if (m_window && m_window != m_view)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window != m_view)
        m_window->installEventFilter(this);
}

bool ShownToUser::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_view)
            watchWindow();
        update();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantrel
