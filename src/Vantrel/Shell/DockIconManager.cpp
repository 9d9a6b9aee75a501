#include "DockIconManager.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Logging/Logger.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace vantrel {

namespace {
const Logger &dockIconManagerLogger()
{
    static const Logger l = Logger::make(QStringLiteral("DockIconManager"));
    return l;
}
} // namespace

DockIconManager &DockIconManager::shared()
{
    return SharedInstance<DockIconManager>::get();
}

DockIconManager::DockIconManager(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<DockPresenceSink> sink,
    WindowLister windows, QObject *parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_sink(std::move(sink))
    , m_windows(windows ? std::move(windows) : WindowLister(&DockIconManager::applicationWindows))
{
    setupObservers();
    updateDockVisibility();
}

bool DockIconManager::isRealWindow(const WindowSnapshot &w)
{
    return w.visible && w.size.width() > 1 && w.size.height() > 1 && !w.isPanel
        && w.className != QLatin1String("NSPopupMenuWindow") && w.hasContent;
}

QList<WindowSnapshot> DockIconManager::applicationWindows()
{
    QList<WindowSnapshot> out;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return out;
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows) {
        const Qt::WindowType type = window->type();
        WindowSnapshot s;
        s.visible = window->isVisible();
        s.size = window->size();
        s.isPanel = type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen
            || type == Qt::Drawer || type == Qt::Sheet || type == Qt::Desktop || type == Qt::SubWindow;
        s.className = QString::fromLatin1(window->metaObject()->className());
        s.hasContent = s.className == QLatin1String("QWidgetWindow") || s.className == QLatin1String("QQuickWindow")
            || s.className == QLatin1String("QQuickWindowQmlImpl");
        out << s;
    }
    return out;
}

void DockIconManager::updateDockVisibility()
{
    QTimer::singleShot(0, this, [this] { apply(); });
}

void DockIconManager::temporarilyShowDock()
{
    QTimer::singleShot(0, this, [this] {
        if (!QCoreApplication::instance()) {
            dockIconManagerLogger().warning(QStringLiteral("app not ready, cannot show the window in the task bar"));
            return;
        }
        m_sink->setActivationPolicy(ActivationPolicy::regular);
    });
}

void DockIconManager::apply()
{
    if (!QCoreApplication::instance()) {
        dockIconManagerLogger().warning(QStringLiteral("NSApp not ready, skipping Dock visibility update"));
        return;
    }
    const bool setting = m_defaults->boolValue(AppDefaultsKeys::showDockIcon);
    int realWindows = 0;
    for (const auto &w : m_windows()) {
        if (isRealWindow(w))
            ++realWindows;
    }
    m_sink->setActivationPolicy(setting || realWindows > 0 ? ActivationPolicy::regular : ActivationPolicy::accessory);
    const bool gone = m_realWindows > 0 && realWindows == 0;
    m_realWindows = realWindows;
    if (gone)
        Q_EMIT lastRealWindowGone();
}

void DockIconManager::setupObservers()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] { windowVisibilityChanged(); });
    }
    // Only the standard defaults carry the setting; other suites do not matter here.
    if (m_defaults)
        connect(m_defaults.get(), &UserDefaults::changed, this, [this] { updateDockVisibility(); });
}

void DockIconManager::windowVisibilityChanged()
{
    // Let the window list settle before counting.
    QTimer::singleShot(50, this, [this] { updateDockVisibility(); });
}

bool DockIconManager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
        if (qobject_cast<QWindow *>(watched))
            windowVisibilityChanged();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantrel
