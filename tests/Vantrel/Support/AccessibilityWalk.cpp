#include "AccessibilityWalk.h"

#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QWidget>

namespace vantrel::test {

namespace {

int walkCount = 0;
long long nodeCount = 0;
bool walking = false;
// The handler before the walker's (none: the desktop's bridge then takes each event to the
// accessibility bus, for readers in other processes).
QAccessible::UpdateHandler previousHandler = nullptr;

int walk(QAccessibleInterface *node, int depth, int budget)
{
    if (!node || !node->isValid() || budget <= 0 || depth > 64)
        return 0;
    // What a reader asks of each node.
    (void)node->text(QAccessible::Name);
    (void)node->text(QAccessible::Description);
    (void)node->role();
    (void)node->state();
    (void)node->rect();
    if (QAccessibleInterface *parent = node->parent())
        (void)parent->indexOfChild(node);
    int read = 1;
    const int children = node->childCount();
    for (int i = 0; i < children && read < budget; ++i)
        read += walk(node->child(i), depth + 1, budget - read);
    return read;
}

void walkOnEvent(QAccessibleEvent *event)
{
    // A reader's queries do not start more events of their own.
    if (walking)
        return;
    QObject *object = event->object();
    QWidget *widget = qobject_cast<QWidget *>(object);
    if (!widget) {
        if (QAccessibleInterface *iface = event->accessibleInterface())
            widget = qobject_cast<QWidget *>(iface->object());
    }
    QObject *root = widget ? static_cast<QObject *>(widget->window()) : object;
    if (!root)
        return;
    walking = true;
    ++walkCount;
    nodeCount += walkAccessibilityTree(root);
    walking = false;
}

void onEvent(QAccessibleEvent *event)
{
    walkOnEvent(event);
    // The event goes on where it would have gone without the walker.
    const QAccessible::UpdateHandler walker = QAccessible::installUpdateHandler(previousHandler);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(walker);
}

} // namespace

bool switchOnDesktopAccessibility()
{
    if (QAccessible::isActive())
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Qt's bridge follows this property of the accessibility bus's launcher; Orca sets it too.
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    if (bus.call(set, QDBus::Block, 10000).type() != QDBusMessage::ReplyMessage)
        return false;
    // The bridge comes up as the bus's signal arrives (waited for here, not with the tests'
    // helpers: the desktop check's tool shares this file).
    const QDeadlineTimer deadline(10000);
    while (!QAccessible::isActive() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return QAccessible::isActive();
}

int walkAccessibilityTree(QObject *root, int limit)
{
    return walk(QAccessible::queryAccessibleInterface(root), 0, limit);
}

ScreenReaderWalker::ScreenReaderWalker()
    : m_previous(QAccessible::installUpdateHandler(&onEvent))
    , m_wasActive(QAccessible::isActive())
{
    walkCount = 0;
    nodeCount = 0;
    previousHandler = m_previous;
    QAccessible::setActive(true);
}

ScreenReaderWalker::~ScreenReaderWalker()
{
    QAccessible::installUpdateHandler(m_previous);
    previousHandler = nullptr;
    QAccessible::setActive(m_wasActive);
}

int ScreenReaderWalker::walks() const
{
    return walkCount;
}

long long ScreenReaderWalker::nodes() const
{
    return nodeCount;
}

} // namespace vantrel::test
