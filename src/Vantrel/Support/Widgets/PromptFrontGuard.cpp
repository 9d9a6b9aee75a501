#include "Vantrel/Support/Widgets/PromptFrontGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace vantrel {

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Keys that answer a dialog: one held down before the prompt showed must not answer it by
// repeating once it takes input.
bool answersADialog(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Escape;
}

// Menus, tooltips and the like open over the prompt for a moment and do not cover it.
bool passing(const QWindow *window)
{
    const Qt::WindowType type = window->type();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SubWindow
        || type == Qt::SplashScreen;
}

bool transientOf(const QWindow *window, const QWindow *ancestor)
{
    for (const QWindow *parent = window->transientParent(); parent; parent = parent->transientParent()) {
        if (parent == ancestor)
            return true;
    }
    return false;
}

} // namespace

PromptFrontGuard::PromptFrontGuard(QWidget *prompt, QList<QWidget *> controls, std::chrono::milliseconds interval)
    : QObject(prompt)
    , m_prompt(prompt)
{
    // As high as the app's own floating windows, which stay on top themselves.
    prompt->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    for (QWidget *control : controls)
        m_controls.append(control);
    m_wait.setSingleShot(true);
    m_wait.setInterval(interval);
    connect(&m_wait, &QTimer::timeout, this, [this] { setAccepting(true); });
    arm();
    qApp->installEventFilter(this);
    if (onWayland()) {
        // A compositor keeps a modal dialog above the window it belongs to, and raising is not
        // the app's to do there: the prompt belongs to the window the user is in.
        QWindow *front = QGuiApplication::focusWindow();
        if (front && front->isVisible() && !passing(front)) {
            prompt->createWinId();
            if (QWindow *own = prompt->windowHandle(); own && own != front)
                own->setTransientParent(front);
        }
    }
}

PromptFrontGuard::PromptFrontGuard(QWidget *part, std::chrono::milliseconds interval, InPlace)
    : QObject(part)
    , m_prompt(part)
    , m_inPlace(true)
{
    m_wait.setSingleShot(true);
    m_wait.setInterval(interval);
    connect(&m_wait, &QTimer::timeout, this, [this] { setAccepting(true); });
    qApp->installEventFilter(this);
}

PromptFrontGuard *PromptFrontGuard::inPlace(QWidget *part, std::chrono::milliseconds interval)
{
    return new PromptFrontGuard(part, interval, InPlace {});
}

void PromptFrontGuard::restart()
{
    arm();
    startWaitIfOnScreen();
}

void PromptFrontGuard::bringToFront()
{
    if (m_inPlace || !m_prompt || !m_prompt->isVisible())
        return;
    m_prompt->raise();
    m_prompt->activateWindow();
    arm();
    startWaitIfOnScreen();
}

void PromptFrontGuard::arm()
{
    m_wait.stop();
    setAccepting(false);
}

QWidget *PromptFrontGuard::hostWidget() const
{
    if (!m_prompt)
        return nullptr;
    return m_inPlace ? m_prompt->window() : m_prompt.data();
}

bool PromptFrontGuard::inFront() const
{
    if (!m_prompt || !m_prompt->isVisible())
        return false;
    QWidget *host = hostWidget();
    const QWindow *window = host->windowHandle();
    if (!window || !window->isExposed())
        return false;
    // A part of a window is seen where its window is the one the user is in, and not while it
    // lies wholly outside what the window shows of it (a page that has not slid in yet).
    return !m_inPlace || (host->isActiveWindow() && !m_prompt->visibleRegion().isEmpty());
}

void PromptFrontGuard::startWaitIfOnScreen()
{
    if (m_accepting || m_wait.isActive() || !inFront())
        return;
    m_wait.start();
}

void PromptFrontGuard::setAccepting(bool accepting)
{
    for (const QPointer<QWidget> &control : std::as_const(m_controls)) {
        if (control)
            control->setEnabled(accepting);
    }
    if (m_accepting == accepting)
        return;
    m_accepting = accepting;
    Q_EMIT acceptsInputChanged(accepting);
}

bool PromptFrontGuard::isPromptOrInside(const QObject *object) const
{
    if (!m_prompt || !object)
        return false;
    // The window of a part is the whole window's, not the part's.
    if (!m_inPlace && object == m_prompt->windowHandle())
        return true;
    if (!object->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(object);
    return widget == m_prompt || m_prompt->isAncestorOf(widget);
}

bool PromptFrontGuard::comesAbove(QObject *watched, const QEvent *event) const
{
    if (m_inPlace || !m_prompt || !m_prompt->isVisible() || QApplication::activeModalWidget() != m_prompt)
        return false;
    const QWindow *own = m_prompt->windowHandle();
    const QWindow *other = nullptr;
    if (event->type() == QEvent::ZOrderChange) {
        // A window raised while shown says so only to its widget.
        if (!watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow())
            return false;
        other = static_cast<QWidget *>(watched)->windowHandle();
    } else if (watched->isWindowType()) {
        other = static_cast<QWindow *>(watched);
        if (event->type() == QEvent::FocusIn
            && static_cast<const QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
            return false;
    }
    if (!other || !own || other == own || !other->isTopLevel() || !other->isVisible() || passing(other))
        return false;
    // Another prompt that asks now, or a window that belongs to this one, may be above it.
    return other->modality() == Qt::NonModal && !transientOf(other, own);
}

bool PromptFrontGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (isPromptOrInside(watched)) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            if (!m_accepting || (key->isAutoRepeat() && answersADialog(key->key())))
                return true;
        }
        break;
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // A window's controls are disabled while it waits; a part's stay enabled and are kept
        // deaf here instead.
        if (m_inPlace && !m_accepting && isPromptOrInside(watched))
            return true;
        break;
    case QEvent::Expose:
        if (QWidget *host = hostWidget(); host && watched == host->windowHandle()) {
            if (host->windowHandle()->isExposed())
                startWaitIfOnScreen();
            else
                arm();
        }
        break;
    case QEvent::WindowActivate:
        // Back in front after the user was elsewhere: they may have been typing there.
        if (watched == hostWidget()) {
            arm();
            startWaitIfOnScreen();
        }
        break;
    case QEvent::WindowDeactivate:
        if (m_inPlace && watched == hostWidget())
            arm();
        break;
    case QEvent::Hide:
        // A part hidden with its page is told so too.
        if (watched == m_prompt)
            arm();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // A part may come into view by its page sliding in or its window growing.
        if (m_inPlace && !m_accepting && !m_wait.isActive() && m_prompt && watched->isWidgetType()) {
            const auto *moved = static_cast<const QWidget *>(watched);
            if (moved == m_prompt || moved->isAncestorOf(m_prompt))
                startWaitIfOnScreen();
        }
        break;
    case QEvent::Show:
        if (m_inPlace && watched == m_prompt)
            startWaitIfOnScreen();
        [[fallthrough]];
    case QEvent::FocusIn:
    case QEvent::ZOrderChange:
        if (comesAbove(watched, event)) {
            arm();
            if (!m_frontQueued) {
                m_frontQueued = true;
                QTimer::singleShot(0, this, [this] {
                    m_frontQueued = false;
                    bringToFront();
                });
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantrel
