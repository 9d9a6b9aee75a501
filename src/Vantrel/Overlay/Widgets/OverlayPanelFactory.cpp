#include "OverlayPanelFactory.h"

#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

namespace vantrel::OverlayPanelFactory {

namespace {

// One running animation per panel: a new one stops the old (a stopped dismissal never runs
// its completion, so a panel presented again while fading out stays shown).
const QString animationName = QStringLiteral("overlayAnimation");

QParallelAnimationGroup *startGroup(QWidget *window)
{
    const auto running = window->findChildren<QParallelAnimationGroup *>(animationName, Qt::FindDirectChildrenOnly);
    for (QParallelAnimationGroup *previous : running)
        previous->stop(); // deletes itself
    auto *group = new QParallelAnimationGroup(window);
    group->setObjectName(animationName);
    return group;
}

void add(
    QParallelAnimationGroup *group, QWidget *window, const QByteArray &property, const QVariant &end, int durationMs)
{
    auto *animation = new QPropertyAnimation(window, property, group);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(end);
    group->addAnimation(animation);
}

} // namespace

QWidget *makePanel(const QSize &size, Level level, bool hasShadow, bool acceptsMouseMovedEvents, QWidget *parent)
{
    Qt::WindowFlags flags
        = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    if (!hasShadow)
        flags |= Qt::NoDropShadowWindowHint;
    if (level == Level::statusBar)
        flags |= Qt::BypassWindowManagerHint; // above docks and panels, like a menu
    auto *panel = new QWidget(parent, flags);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->setMouseTracking(acceptsMouseMovedEvents);
    panel->resize(size);
    return panel;
}

void animatePresent(QWidget *window, const QRect &from, const QRect &to, int durationMs)
{
    auto *group = startGroup(window);
    window->setGeometry(from);
    window->setWindowOpacity(0.0);
    window->show();
    window->raise();
    add(group, window, "geometry", to, durationMs);
    add(group, window, "windowOpacity", 1.0, durationMs);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void animateFrame(QWidget *window, const QRect &to, int durationMs)
{
    auto *group = startGroup(window);
    add(group, window, "geometry", to, durationMs);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void animateFrameAndReveal(QWidget *window, const QRect &to, int durationMs)
{
    auto *group = startGroup(window);
    add(group, window, "geometry", to, durationMs);
    add(group, window, "windowOpacity", 1.0, durationMs);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void animateDismiss(QWidget *window, int offsetX, int offsetY, int durationMs, std::function<void()> completion)
{
    animateDismissToFrame(window, window->geometry().translated(offsetX, -offsetY), durationMs, std::move(completion));
}

void animateDismissToFrame(QWidget *window, const QRect &to, int durationMs, std::function<void()> completion)
{
    auto *group = startGroup(window);
    add(group, window, "geometry", to, durationMs);
    add(group, window, "windowOpacity", 0.0, durationMs);
    QPointer<QWidget> guard(window);
    QObject::connect(group, &QAbstractAnimation::finished, window, [guard, completion = std::move(completion)] {
        QTimer::singleShot(0, guard, [completion] {
            if (completion)
                completion();
        });
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void animateDismissAndHide(QWidget *window, int offsetX, int offsetY, int durationMs, std::function<void()> onHidden)
{
    QPointer<QWidget> guard(window);
    animateDismiss(window, offsetX, offsetY, durationMs, [guard, onHidden = std::move(onHidden)] {
        if (guard)
            guard->hide();
        if (onHidden)
            onHidden();
    });
}

} // namespace vantrel::OverlayPanelFactory
