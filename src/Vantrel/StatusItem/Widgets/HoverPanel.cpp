#include "Vantrel/StatusItem/Widgets/HoverPanel.h"

#include "Vantrel/StatusItem/HoverHUDController.h"
#include "Vantrel/StatusItem/StatusGlyphs.h"
#include "Vantrel/Support/ReadableColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace vantrel {

HoverPanel::HoverPanel(WorkActivitySource *activity, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_activity(activity)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(HoverHUDController::width, HoverHUDController::panelHeight());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12 + 7 + 10, 12, 12, 12);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(HoverHUDController::titleFont());
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setFont(HoverHUDController::detailFont());
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    texts->addWidget(m_detail, 1);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_glyph = new QLabel(this);
    m_glyph->setFixedSize(16, 16);
    row->addWidget(m_glyph, 0, Qt::AlignTop);
    refreshContent();
}

void HoverPanel::refreshContent()
{
    const auto content = HoverHUDContent::from(*m_activity);
    m_working = content.working;
    m_symbol = content.symbolName;
    m_title->setText(content.title);
    // At most two lines, cut in the middle.
    const QFontMetrics metrics(m_detail->font());
    const int width = HoverHUDController::width - 12 - 7 - 10 - 10 - 8 - 16 - 12;
    m_detail->setText(metrics.elidedText(content.detail, Qt::ElideMiddle, width * 2 - metrics.averageCharWidth() * 4));
    const QColor secondary = ReadableColors::faded(palette(), 0.6);
    QPalette p = m_detail->palette();
    p.setColor(QPalette::WindowText, secondary);
    m_detail->setPalette(p);
    QImage glyph = StatusGlyphs::render(m_symbol, 32, secondary);
    glyph.setDevicePixelRatio(2);
    m_glyph->setPixmap(QPixmap::fromImage(glyph));
    update();
}

QString HoverPanel::titleText() const
{
    return m_title->text();
}

QString HoverPanel::detailText() const
{
    return m_detail->text();
}

void HoverPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.96f);
    p.fillPath(shape, fill);
    p.setPen(QPen(QColor(0, 0, 0, 26), 1));
    p.drawPath(shape);
    QColor dot = m_working ? QColor(52, 199, 89, 178) : palette().color(QPalette::PlaceholderText);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(12, 12 + 5, 7, 7));
}

void HoverPanel::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (onHoverChanged)
        onHoverChanged(true);
}

void HoverPanel::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (onHoverChanged)
        onHoverChanged(false);
}

void HoverPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && onTapped)
        onTapped();
}

void HoverPanel::animate(const QRect &to, double opacity, int durationMs, std::function<void()> done)
{
    if (m_geometryAnimation)
        m_geometryAnimation->stop();
    if (m_opacityAnimation)
        m_opacityAnimation->stop();
    auto *geometryAnimation = new QPropertyAnimation(this, "geometry", this);
    geometryAnimation->setDuration(durationMs);
    geometryAnimation->setEasingCurve(QEasingCurve::OutCubic);
    geometryAnimation->setEndValue(to);
    auto *opacityAnimation = new QPropertyAnimation(this, "windowOpacity", this);
    opacityAnimation->setDuration(durationMs);
    opacityAnimation->setEasingCurve(QEasingCurve::OutCubic);
    opacityAnimation->setEndValue(opacity);
    if (done)
        connect(geometryAnimation, &QPropertyAnimation::finished, this, [done] { done(); });
    m_geometryAnimation = geometryAnimation;
    m_opacityAnimation = opacityAnimation;
    geometryAnimation->start(QAbstractAnimation::DeleteWhenStopped);
    opacityAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HoverPanel::animatePresent(const QRect &from, const QRect &to, int durationMs)
{
    setGeometry(from);
    setWindowOpacity(0);
    show();
    raise();
    animate(to, 1, durationMs, {});
}

void HoverPanel::animateFrame(const QRect &to, int durationMs)
{
    show();
    raise();
    animate(to, windowOpacity(), durationMs, {});
}

void HoverPanel::animateDismissAndHide(int offsetX, int offsetY, int durationMs, std::function<void()> onHidden)
{
    QPointer<HoverPanel> self(this);
    animate(geometry().translated(offsetX, offsetY), 0, durationMs, [self, onHidden] {
        if (self)
            self->hide();
        if (onHidden)
            onHidden();
    });
}

void HoverPanel::orderOut()
{
    hide();
}

void HoverPanel::installClickMonitor(std::function<void(QPoint)> onPress)
{
    // The app sees only its own clicks; clicks in other programs end the hover instead.
    m_clickMonitor = std::move(onPress);
    qApp->installEventFilter(this);
}

void HoverPanel::removeClickMonitor()
{
    qApp->removeEventFilter(this);
    m_clickMonitor = {};
}

bool HoverPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && m_clickMonitor) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        auto monitor = m_clickMonitor;
        monitor(mouse->globalPosition().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel
