#include "Vantrel/StatusItem/HoverHUDController.h"

#include "Vantrel/Support/TextScale.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vantrel {

HoverHUDContent HoverHUDContent::from(const WorkActivitySource &activity)
{
    HoverHUDContent content;
    const IconState state = activity.iconState();
    content.working = !state.isIdle();
    content.title = content.working ? QStringLiteral("Working") : QStringLiteral("Idle");
    const auto current = activity.current();
    const auto last = activity.lastToolLabel();
    if (current && !current->label.isEmpty())
        content.detail = current->label;
    else if (last && !last->isEmpty())
        content.detail = *last;
    else
        content.detail = QStringLiteral("No recent activity");
    content.symbolName = content.working ? state.activity()->badgeSymbolName() : QStringLiteral("moon.zzz.fill");
    return content;
}

QFont HoverHUDController::titleFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(TextScale::pixels(13));
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont HoverHUDController::detailFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(TextScale::pixels(12));
    return font;
}

int HoverHUDController::panelHeight()
{
    // Margins of 12 around the texts, whose height grows with their fonts.
    constexpr int margins = 2 * 12;
    return margins + TextScale::pixels(height - margins);
}

HoverHUDController::HoverHUDController(std::function<HoverPanelWindow *()> makeWindow,
    std::function<QList<HoverScreen>()> screens, std::function<void(AnchorProvider)> openChat, Timing timing,
    QObject *parent)
    : QObject(parent)
    , m_makeWindow(std::move(makeWindow))
    , m_screens(std::move(screens))
    , m_openChat(std::move(openChat))
{
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(timing.showDelayMs);
    m_dismissTimer.setSingleShot(true);
    m_dismissTimer.setInterval(timing.dismissDelayMs);
    connect(&m_showTimer, &QTimer::timeout, this, [this] {
        if (m_model.hoveringStatusItem && !m_model.isSuppressed)
            present();
    });
    connect(&m_dismissTimer, &QTimer::timeout, this, [this] {
        if (!m_model.hoveringStatusItem && !m_model.hoveringPanel)
            dismiss(QStringLiteral("hover left"));
    });
}

void HoverHUDController::statusItemHoverChanged(bool inside, AnchorProvider anchorProvider)
{
    m_model.hoveringStatusItem = inside;
    m_anchorProvider = std::move(anchorProvider);
    if (m_model.isSuppressed)
        return;
    if (inside) {
        m_dismissTimer.stop();
        m_showTimer.start();
    } else {
        m_showTimer.stop();
        scheduleDismiss();
    }
}

void HoverHUDController::panelHoverChanged(bool inside)
{
    m_model.hoveringPanel = inside;
    if (inside)
        m_dismissTimer.stop();
    else if (!m_model.hoveringStatusItem)
        scheduleDismiss();
}

void HoverHUDController::scheduleDismiss()
{
    m_dismissTimer.start();
}

void HoverHUDController::setSuppressed(bool suppressed)
{
    m_model.isSuppressed = suppressed;
    if (suppressed) {
        m_showTimer.stop();
        dismiss(QStringLiteral("suppressed"));
    }
}

void HoverHUDController::ensureWindow()
{
    if (!m_window && m_makeWindow)
        m_window = m_makeWindow();
}

void HoverHUDController::present()
{
    if (m_model.isSuppressed)
        return;
    ensureWindow();
    if (!m_window)
        return;
    m_window->refreshContent();
    const QRect target = targetFrame();
    installDismissMonitor();
    if (m_model.isVisible) {
        m_window->animateFrame(targetFrame(), 120);
        return;
    }
    m_model.isVisible = true;
    m_window->animatePresent(target.translated(0, -8), target, 180);
}

void HoverHUDController::dismiss(const QString &)
{
    m_dismissTimer.stop();
    removeDismissMonitor();
    if (!m_window) {
        m_model.isVisible = false;
        return;
    }
    if (m_model.isVisible) {
        QPointer<HoverHUDController> self(this);
        m_window->animateDismissAndHide(0, -6, 140, [self] {
            if (self)
                self->m_model.isVisible = false;
        });
        return;
    }
    m_window->orderOut();
}

void HoverHUDController::installDismissMonitor()
{
    if (m_monitorInstalled || !m_window)
        return;
    m_monitorInstalled = true;
    QPointer<HoverHUDController> self(this);
    m_window->installClickMonitor([self](QPoint position) {
        if (!self || !self->m_model.isVisible || !self->m_window)
            return;
        if (!self->m_window->frame().contains(position))
            self->dismiss(QStringLiteral("outside click"));
    });
}

void HoverHUDController::removeDismissMonitor()
{
    if (!m_monitorInstalled || !m_window)
        return;
    m_window->removeClickMonitor();
    m_monitorInstalled = false;
}

void HoverHUDController::openChat()
{
    if (!m_anchorProvider)
        return;
    dismiss(QStringLiteral("panel clicked"));
    if (m_openChat)
        m_openChat(m_anchorProvider);
}

QRect HoverHUDController::targetFrame() const
{
    return targetFrame(
        m_anchorProvider ? m_anchorProvider() : std::nullopt, m_screens ? m_screens() : QList<HoverScreen>());
}

QRect HoverHUDController::targetFrame(const std::optional<QRect> &anchor, const QList<HoverScreen> &screens)
{
    const int tall = panelHeight();
    const auto round = [](double v) { return int(std::round(v)); };
    if (!anchor) {
        // Top-right corner of the main screen's visible area.
        if (screens.isEmpty())
            return QRect(0, 0, width, tall);
        const QRect visible = screens.first().availableGeometry;
        const int w = std::min(width, visible.width());
        const int h = std::min(tall, visible.height());
        return QRect(visible.x() + visible.width() - w - padding, visible.y() + padding, w, h);
    }
    const QPointF center = QRectF(*anchor).center();
    const HoverScreen *screen = nullptr;
    for (const auto &candidate : screens) {
        if (candidate.frame.contains(anchor->topLeft()) || candidate.frame.contains(center.toPoint())) {
            screen = &candidate;
            break;
        }
    }
    if (!screen && !screens.isEmpty())
        screen = &screens.first();
    const QRect bounds = screen ? screen->availableGeometry.adjusted(padding, padding, -padding, -padding) : QRect();
    if (!bounds.isValid() || bounds.isEmpty())
        return QRect(round(center.x() - width / 2.0), anchor->y() + anchor->height() + padding, width, tall);

    const int w = std::min(width, bounds.width());
    const int h = std::min(tall, bounds.height());
    int x = round(center.x() - w / 2.0);
    const int maxX = bounds.x() + bounds.width() - w;
    x = maxX < bounds.x() ? bounds.x() : std::clamp(x, bounds.x(), maxX);
    const int maxY = bounds.y() + bounds.height() - h;
    int y = anchor->y() + anchor->height() + padding;
    if (y > maxY && anchor->y() - padding - h >= bounds.y())
        y = anchor->y() - padding - h;
    y = maxY < bounds.y() ? bounds.y() : std::clamp(y, bounds.y(), maxY);
    return QRect(x, y, w, h);
}

} // namespace vantrel
