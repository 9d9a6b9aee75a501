#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace vantrel::WindowPlacement {

namespace {
QRect areaOf(QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
int roundHalfAway(double value)
{
    return int(std::round(value));
}
} // namespace

QRect centeredFrame(const QSize &size, const QRect &area)
{
    if (area.isEmpty())
        return QRect(QPoint(0, 0), size);
    const int w = std::min(area.width(), size.width());
    const int h = std::min(area.height(), size.height());
    return QRect(
        roundHalfAway(area.x() + (area.width() - w) / 2.0), roundHalfAway(area.y() + (area.height() - h) / 2.0), w, h);
}

QRect centeredFrame(const QSize &size, QScreen *screen)
{
    return centeredFrame(size, areaOf(screen));
}

QRect topRightFrame(const QSize &size, int padding, const QRect &area)
{
    if (area.isEmpty())
        return QRect(QPoint(0, 0), size);
    const int w = std::min(area.width(), size.width());
    const int h = std::min(area.height(), size.height());
    return QRect(area.x() + area.width() - w - padding, area.y() + padding, w, h);
}

QRect topRightFrame(const QSize &size, int padding, QScreen *screen)
{
    return topRightFrame(size, padding, areaOf(screen));
}

bool isReachable(const QRect &frame, const QList<QRect> &availableAreas)
{
    for (const QRect &area : availableAreas) {
        if (frame.intersects(area.adjusted(12, 12, -12, -12)))
            return true;
    }
    return false;
}

void ensureOnScreen(QWindow *window, const QSize &defaultSize, std::function<QRect(QScreen *)> fallback)
{
    QList<QRect> areas;
    for (QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    if (isReachable(window->frameGeometry(), areas))
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    window->setGeometry(fallback ? fallback(screen) : centeredFrame(defaultSize, screen));
}

} // namespace vantrel::WindowPlacement
