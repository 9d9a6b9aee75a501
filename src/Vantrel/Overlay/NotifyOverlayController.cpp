#include "NotifyOverlayController.h"

#include "Vantrel/Support/TextScale.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {
constexpr int edgeMargin = 8;
} // namespace

QFont NotifyOverlayController::titleFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(13 * TextScale::factor());
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont NotifyOverlayController::bodyFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(12 * TextScale::factor());
    return font;
}

NotifyOverlayController::NotifyOverlayController(std::unique_ptr<NotifyOverlayView> view, QObject *parent)
    : QObject(parent)
    , m_view(std::move(view))
{
    m_dismissTimer = new QTimer(this);
    m_dismissTimer->setSingleShot(true);
    connect(m_dismissTimer, &QTimer::timeout, this, &NotifyOverlayController::dismiss);
    QPointer<NotifyOverlayController> self(this);
    m_view->setClickHandler([self] {
        if (self && self->m_model.isVisible)
            self->dismiss();
    });
}

NotifyOverlayController::~NotifyOverlayController() = default;

NotifyOverlayController &NotifyOverlayController::shared()
{
    return SharedInstance<NotifyOverlayController>::get();
}

void NotifyOverlayController::present(const QString &title, const QString &body, double autoDismissAfterSeconds)
{
    m_dismissTimer->stop();
    m_model.title = title;
    m_model.body = body;
    const bool wasVisible = m_model.isVisible;
    m_model.isVisible = true;
    const QRect target = targetFrame();
    if (!target.isNull()) {
        // One line for the title, at most four for the body; the card's height follows the text.
        const QString shownTitle
            = QFontMetrics(titleFont()).elidedText(m_model.title, Qt::ElideRight, width - 2 * padding);
        m_view->present(shownTitle, m_model.body, target, wasVisible);
    }
    if (autoDismissAfterSeconds > 0) {
        // Capped so that an absurd delay cannot overflow the timer.
        const double ms = std::min(autoDismissAfterSeconds * 1000.0, double(std::numeric_limits<int>::max()));
        m_dismissTimer->start(int(ms));
    }
    Q_EMIT modelChanged();
}

int NotifyOverlayController::measuredHeight() const
{
    return heightFor(m_model.title, m_model.body);
}

int NotifyOverlayController::heightFor(const QString &title, const QString &body)
{
    const int textWidth = width - 2 * padding;
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics bodyMetrics(bodyFont());
    const int titleHeight = title.isEmpty() ? 0 : titleMetrics.lineSpacing();
    int bodyHeight = 0;
    if (!body.isEmpty()) {
        const QRect bounds = bodyMetrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, body);
        bodyHeight = std::min(bounds.height(), bodyMaxLines * bodyMetrics.lineSpacing());
    }
    const int h = titleHeight + spacing + bodyHeight + 2 * padding;
    // The largest card grows with the text, so that four lines of a larger font still show.
    return std::clamp(h, minHeight, TextScale::pixels(maxHeight));
}

QRect NotifyOverlayController::targetFrame() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect visible = screen->availableGeometry();
    const int h = measuredHeight();
    return QRect(visible.right() + 1 - width - edgeMargin, visible.top() + edgeMargin, width, h);
}

void NotifyOverlayController::dismiss()
{
    m_dismissTimer->stop();
    if (!m_view->exists())
        return;
    QPointer<NotifyOverlayController> self(this);
    m_view->dismiss([self] {
        if (!self)
            return;
        self->m_model.isVisible = false;
        Q_EMIT self->modelChanged();
    });
}

} // namespace vantrel
