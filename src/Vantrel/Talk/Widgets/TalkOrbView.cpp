#include "TalkOrbView.h"

#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/TextScale.h"
#include "Vantrel/Talk/TalkModeController.h"

#include <QAccessible>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// The notice's text is as wide as the words need, up to this, and padded 12 a side.
constexpr double noticeMaxWidth = 280;
constexpr double noticePadding = 12;

} // namespace

TalkOrbView::Actions TalkOrbView::actionsFor(TalkModeController *controller)
{
    QPointer<TalkModeController> c(controller);
    Actions actions;
    actions.togglePause = [c] {
        if (c)
            c->setPaused(!c->isPaused());
    };
    actions.stopSpeaking = [c] {
        if (c)
            c->stopSpeaking(TalkStopReason::userTap);
    };
    actions.pauseForDrag = [c] {
        if (c)
            c->setPaused(true);
    };
    actions.exitTalkMode = [c] {
        if (c)
            c->exitTalkMode();
    };
    return actions;
}

TalkOrbView::TalkOrbView(const TalkOverlayController *overlay, std::function<std::optional<QString>()> seamColorHex,
    Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_overlay(overlay)
    , m_seamColorHex(std::move(seamColorHex))
    , m_actions(std::move(actions))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFixedSize(TalkOverlayController::panelSize, TalkOverlayController::panelSize);
    m_clock.start();
    m_frameTimer.setInterval(16);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { update(frameArea()); });
    m_closeFade.setDuration(120);
    m_closeFade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_closeFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_closeOpacity = value.toDouble();
        if (closeButtonInShape() != m_closeWasInShape) {
            m_closeWasInShape = closeButtonInShape();
            Q_EMIT shapeChanged();
        }
        update(closeButtonRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    if (m_overlay) {
        connect(m_overlay, &TalkOverlayController::modelChanged, this, [this] {
            updateAnimation();
            // While animating, the next frame shows the change (the level comes 20 times a second);
            // the notice lies outside the animated area.
            if (!m_frameTimer.isActive() || m_overlay->model().notice != m_shownNotice)
                update();
            if (m_overlay->model().notice != m_noticeInShape) {
                m_noticeInShape = m_overlay->model().notice;
                Q_EMIT shapeChanged();
            }
            updateReadText();
        });
    }
    updateReadText();
}

void TalkOrbView::updateReadText()
{
    // The notice is the description a reader hears after the name.
    setAccessibleDescription(m_overlay ? m_overlay->model().notice : QString());
    if (const QString read = readableText(); read != m_readName) {
        m_readName = read;
        if (QAccessible::isActive()) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QString TalkOrbView::readableText() const
{
    if (!m_overlay)
        return QStringLiteral("Talk Mode");
    const TalkOverlayController::Model &model = m_overlay->model();
    return QStringLiteral("Talk Mode, %1%2")
        .arg(talkModePhaseName(model.phase), model.isPaused ? QStringLiteral(", paused") : QString());
}

QList<DrawnControl::Action> TalkOrbView::readerActions() const
{
    // What a click, a double click and the close mark do.
    return { { QAccessibleActionInterface::pressAction(), m_actions.togglePause },
        { QStringLiteral("Stop speaking"), m_actions.stopSpeaking },
        { QStringLiteral("Leave Talk Mode"), m_actions.exitTalkMode } };
}

QRect TalkOrbView::frameArea() const
{
    // The widest ring (listening at full level reaches 2.1 times the orb's size; the ball and its
    // shadow stay well inside), or the disc that holds them, and the close button. The rest of
    // the view stays clear, and repainting only this part costs a seventh of the whole.
    const double reach = m_composited ? TalkOrbGeometry::drawnReach : TalkOrbGeometry::opaqueDiscRadius;
    const QRectF orb = orbRect();
    const QRectF rings(orb.center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    return rings.united(closeButtonRect()).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

void TalkOrbView::setComposited(bool composited)
{
    if (composited == m_composited)
        return;
    m_composited = composited;
    m_closeWasInShape = closeButtonInShape();
    update();
    Q_EMIT shapeChanged();
}

QRegion TalkOrbView::shape() const
{
    const QPoint centre = orbRect().center().toPoint();
    const int reach = m_composited ? TalkOrbGeometry::drawnReach : TalkOrbGeometry::opaqueDiscRadius;
    QRegion region(QRect(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach), QRegion::Ellipse);
    if (closeButtonInShape())
        region += QRegion(closeButtonRect().toAlignedRect(), QRegion::Ellipse);
    const QString notice = m_overlay ? m_overlay->model().notice : QString();
    if (!notice.isEmpty()) {
        QPainterPath box;
        box.addRoundedRect(noticeRect(notice), 10, 10);
        region += QRegion(box.toFillPolygon().toPolygon());
    }
    return region & rect();
}

void TalkOrbView::reset()
{
    m_clicks = {};
    m_manualDragOffset.reset();
    m_closeFade.stop();
    m_hovering = false;
    m_closeOpacity = 0;
    if (closeButtonInShape() != m_closeWasInShape) {
        m_closeWasInShape = closeButtonInShape();
        Q_EMIT shapeChanged();
    }
    update();
}

QRectF TalkOrbView::paddedOrbRect() const
{
    const double side = TalkOrbGeometry::orbSize + TalkOrbGeometry::orbInset;
    return QRectF(width() - side, 0, side, side);
}

QRectF TalkOrbView::orbRect() const
{
    return QRectF(width() - TalkOrbGeometry::orbInset - TalkOrbGeometry::orbSize, TalkOrbGeometry::orbInset,
        TalkOrbGeometry::orbSize, TalkOrbGeometry::orbSize);
}

QRectF TalkOrbView::closeButtonRect() const
{
    const QPointF corner = paddedOrbRect().topLeft();
    // Two left of the padded square; kept inside the panel at the top.
    return QRectF(corner.x() - 2, corner.y(), 18, 18);
}

void TalkOrbView::updateAnimation()
{
    const bool paused = !m_overlay || m_overlay->model().isPaused;
    const bool run = isVisible() && !paused && !m_now;
    if (run && !m_frameTimer.isActive())
        m_frameTimer.start();
    else if (!run)
        m_frameTimer.stop();
}

void TalkOrbView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void TalkOrbView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frameTimer.stop();
}

void TalkOrbView::paintBall(QPainter &painter, const QColor &accent, double scale, bool paused) const
{
    const QRectF orb = orbRect();
    const QPointF centre = orb.center();
    painter.save();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    // Soft shadow below the ball.
    const QPointF shadowCentre = centre + QPointF(0, 5);
    const double radius = orb.width() / 2;
    QRadialGradient shadow(shadowCentre, radius + 10);
    const double shadowAlpha = paused ? 0.18 : 0.22;
    shadow.setColorAt(0, withAlpha(Qt::black, shadowAlpha));
    shadow.setColorAt(radius / (radius + 10), withAlpha(Qt::black, shadowAlpha * 0.8));
    shadow.setColorAt(1, withAlpha(Qt::black, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(shadowCentre, radius + 10, radius + 10);
    // White at the top-left corner of the frame into the accent.
    QRadialGradient fill(orb.topLeft(), 52);
    fill.setColorAt(4.0 / 52.0, Qt::white);
    fill.setColorAt(1, accent);
    painter.setBrush(fill);
    painter.setPen(QPen(withAlpha(Qt::white, paused ? 0.35 : 0.45), 1));
    painter.drawEllipse(orb.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void TalkOrbView::paintDisc(QPainter &painter) const
{
    // Opaque, in the notice's colours: without a compositor nothing under the panel shows through.
    const QPointF centre = orbRect().center();
    const double r = TalkOrbGeometry::opaqueDiscRadius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(28, 28, 32));
    painter.drawEllipse(centre, r, r);
    painter.setPen(QPen(QColor(58, 58, 64), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, r - 0.5, r - 0.5);
    QPainterPath inside;
    inside.addEllipse(centre, r - 1, r - 1);
    painter.setClipPath(inside);
}

void TalkOrbView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TalkOverlayController::Model model = m_overlay ? m_overlay->model() : TalkOverlayController::Model {};
    const QColor accent = TalkOrbGeometry::accent(m_seamColorHex ? m_seamColorHex() : std::nullopt);
    const QRectF orb = orbRect();
    const QPointF centre = orb.center();

    if (!m_composited)
        paintDisc(painter);
    if (model.isPaused) {
        painter.setOpacity(TalkOrbGeometry::pausedOpacity);
        paintBall(painter, accent, 1, true);
    } else {
        const double t = m_now ? m_now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
        paintBall(painter, accent, TalkOrbGeometry::ballScale(model.phase, model.level, t), false);
        painter.setBrush(Qt::NoBrush);
        for (const auto &ring : TalkOrbGeometry::rings(model.phase, model.level, t)) {
            const double r = orb.width() / 2 * ring.scale;
            painter.setPen(QPen(withAlpha(accent, ring.strokeOpacity * std::clamp(ring.opacity, 0.0, 1.0)), 1.6));
            painter.drawEllipse(centre, r, r);
        }
        if (model.phase == TalkModePhase::thinking) {
            const double r = orb.width() / 2 * TalkOrbGeometry::arcsScale;
            const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
            for (const auto &arc : TalkOrbGeometry::orbitArcs(t)) {
                QPen pen(withAlpha(Qt::white, arc.whiteOpacity), arc.lineWidth);
                pen.setCapStyle(Qt::RoundCap);
                painter.setPen(pen);
                // Fractions of the outline from the rightmost point, clockwise, then turned.
                const double start = -(arc.startFraction * 360 + arc.rotationDegrees);
                const double span = -(arc.endFraction - arc.startFraction) * 360;
                painter.drawArc(box, int(start * 16), int(span * 16));
            }
        }
    }
    painter.setOpacity(1);
    painter.setClipping(false);
    m_shownNotice = model.notice;
    if (!model.notice.isEmpty() && event->region().intersects(noticeRect(model.notice).toAlignedRect()))
        paintNotice(painter, model.notice);
    if (m_closeOpacity > 0) {
        painter.setOpacity(m_closeOpacity);
        const QRectF button = closeButtonRect();
        painter.setPen(Qt::NoPen);
        // Black at 40% over the desktop; over nothing (no compositor) an opaque grey of that look.
        painter.setBrush(m_composited ? withAlpha(Qt::black, 0.4) : QColor(72, 72, 78));
        painter.drawEllipse(button);
        QPen cross(withAlpha(Qt::white, 0.95), 1.8);
        cross.setCapStyle(Qt::RoundCap);
        painter.setPen(cross);
        const QRectF glyph = button.adjusted(6, 6, -6, -6);
        painter.drawLine(glyph.topLeft(), glyph.bottomRight());
        painter.drawLine(glyph.topRight(), glyph.bottomLeft());
    }
}

QFont TalkOrbView::noticeFont() const
{
    QFont font(this->font(), this);
    font.setPixelSize(TextScale::pixels(13));
    return font;
}

QRectF TalkOrbView::noticeRect(const QString &notice) const
{
    // Under the orb, right-aligned with it, as wide as the words need.
    m_noticeText.setText(notice, noticeFont(), noticeMaxWidth - 2 * noticePadding);
    const QSizeF text = m_noticeText.size();
    const double boxWidth = std::min(noticeMaxWidth, std::ceil(text.width()) + 2 * noticePadding);
    const double right = width() - TalkOrbGeometry::orbInset;
    const double top = TalkOrbGeometry::orbInset + TalkOrbGeometry::orbSize + 14;
    return QRectF(right - boxWidth, top, boxWidth, std::ceil(text.height()) + 16);
}

void TalkOrbView::paintNotice(QPainter &painter, const QString &notice) const
{
    const QRectF box = noticeRect(notice);
    painter.save();
    painter.setPen(QPen(withAlpha(Qt::white, 0.12), 1));
    painter.setBrush(QColor(28, 28, 32, 235));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.setFont(noticeFont());
    painter.setPen(withAlpha(Qt::white, 0.92));
    const QRectF text = box.adjusted(noticePadding, 8, -noticePadding, -8);
    m_noticeText.draw(painter, text.topLeft(), text.height());
    painter.restore();
}

bool TalkOrbView::inOrb(QPointF position) const
{
    // The circle inscribed in the padded square.
    const QRectF padded = paddedOrbRect();
    const QPointF d = position - padded.center();
    const double r = padded.width() / 2;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void TalkOrbView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_closeFade.stop();
    m_closeFade.setStartValue(m_closeOpacity);
    m_closeFade.setEndValue(hovering ? 1.0 : 0.0);
    m_closeFade.start();
}

void TalkOrbView::handlePress(QMouseEvent *event, int clickCount)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_closeOpacity > 0.5 && closeButtonRect().contains(event->position())) {
        m_pressOnClose = true;
        return;
    }
    if (!inOrb(event->position()))
        return;
    if (m_clicks.press(event->globalPosition(), clickCount) == TalkOrbGeometry::ClickTracker::Action::doubleClick
        && m_actions.stopSpeaking)
        m_actions.stopSpeaking();
}

void TalkOrbView::mousePressEvent(QMouseEvent *event)
{
    handlePress(event, 1);
}

void TalkOrbView::mouseDoubleClickEvent(QMouseEvent *event)
{
    handlePress(event, 2);
}

void TalkOrbView::mouseMoveEvent(QMouseEvent *event)
{
    setHovering(paddedOrbRect().contains(event->position()));
    if (m_manualDragOffset) {
        window()->move(event->globalPosition().toPoint() - *m_manualDragOffset);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (m_clicks.move(event->globalPosition()) != TalkOrbGeometry::ClickTracker::Action::dragStart)
        return;
    if (m_actions.pauseForDrag)
        m_actions.pauseForDrag();
    QWindow *handle = window()->windowHandle();
    if (!handle || !handle->startSystemMove())
        m_manualDragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TalkOrbView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_manualDragOffset.reset();
    if (m_pressOnClose) {
        m_pressOnClose = false;
        if (closeButtonRect().contains(event->position()) && m_actions.exitTalkMode)
            m_actions.exitTalkMode();
        return;
    }
    if (m_clicks.release() == TalkOrbGeometry::ClickTracker::Action::singleClick && m_actions.togglePause)
        m_actions.togglePause();
}

void TalkOrbView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

} // namespace vantrel
