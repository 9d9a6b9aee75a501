#include "Vantrel/MainWindow/Widgets/VantrelGridPattern.h"

#include "Vantrel/MainWindow/VantrelTheme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr double squareStagger = 0.15;
constexpr double pauseBetweenRounds = 0.3;
// Ten frames a second: a square's fade spans at most 31 of 255 alpha levels (12 %) over 2 s,
// so even at its fastest, in the middle of the ease and at the centre of the mask, it steps
// three levels a frame, and elsewhere fewer: a faint square brightening that little at a time
// reads as a smooth fade. Each frame costs a wake-up and a repaint of whatever lies over the
// squares, which is most of what the shown home view costs.
constexpr int frameIntervalMs = 100;

double easeInOut(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2;
}

} // namespace

VantrelGridPattern::VantrelGridPattern(
    qreal cellSize, int numSquares, double maxOpacity, double animationDuration, QWidget *parent)
    : QWidget(parent)
    , m_cellSize(cellSize)
    , m_maxOpacity(maxOpacity)
    , m_duration(animationDuration)
    , m_squares(std::max(0, numSquares))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer.setInterval(frameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &VantrelGridPattern::advance);
}

int VantrelGridPattern::cellCount(qreal length, qreal cellSize)
{
    return int(length / cellSize) + 1;
}

double VantrelGridPattern::roundOpacity(double t, double maxOpacity, double duration)
{
    const double half = duration / 2;
    if (t < 0)
        return 0;
    if (t < half)
        return maxOpacity * easeInOut(t / half);
    if (t < duration)
        return maxOpacity * (1 - easeInOut((t - half) / half));
    return 0;
}

double VantrelGridPattern::maskAt(double distance)
{
    constexpr double inner = 50;
    constexpr double outer = 400;
    if (distance <= inner)
        return 1;
    if (distance >= outer)
        return 0;
    return 1 - (distance - inner) / (outer - inner);
}

void VantrelGridPattern::setBackground(const QColor &colour)
{
    m_background = colour;
    setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid() && colour.alpha() == 255);
    update();
}

void VantrelGridPattern::setClock(std::function<double()> secondsSinceShown)
{
    m_clock = std::move(secondsSinceShown);
}

void VantrelGridPattern::randomize(Square &square) const
{
    auto *random = QRandomGenerator::system();
    square.cell = QPoint(m_cols > 1 ? int(random->bounded(m_cols)) : 0, m_rows > 1 ? int(random->bounded(m_rows)) : 0);
}

void VantrelGridPattern::advance()
{
    const double now = m_clock ? m_clock() : m_shown.isValid() ? double(m_shown.elapsed()) / 1000.0 : 0.0;
    const double roundLength = m_duration + pauseBetweenRounds;
    QRegion dirty;
    for (int k = 0; k < m_squares.size(); ++k) {
        Square &square = m_squares[k]; // clazy:exclude=detaching-member (it writes)
        const double t = now - k * squareStagger;
        const QRectF before = squareRect(square);
        const double opacityBefore = square.opacity;
        if (t < 0 || roundLength <= 0) {
            square.opacity = 0;
            continue;
        }
        const int round = int(t / roundLength);
        if (round != square.round) {
            // A square changes cell only while it is fully transparent: at a round's start.
            square.round = round;
            randomize(square);
        }
        square.opacity = roundOpacity(t - round * roundLength, m_maxOpacity, m_duration);
        // Only what shows differently is drawn again: a square beyond the mask, or one whose
        // colour comes out the same in eight bits, changes nothing on screen.
        const QRectF after = squareRect(square);
        if (after != before) {
            if (shownAlpha(before, opacityBefore) > 0)
                dirty += before.toAlignedRect();
            if (shownAlpha(after, square.opacity) > 0)
                dirty += after.toAlignedRect();
        } else if (shownAlpha(after, square.opacity) != shownAlpha(before, opacityBefore)) {
            dirty += after.toAlignedRect();
        }
    }
    if (m_covered && !dirty.isEmpty())
        dirty -= m_covered();
    // Drawn at once rather than posted: the frame is this timer's whole work, and a posted
    // update would wake the event loop a second time for it.
    if (!dirty.isEmpty())
        repaint(dirty);
}

int VantrelGridPattern::shownAlpha(const QRectF &rect, double opacity) const
{
    if (opacity <= 0)
        return 0;
    const QPointF d = rect.center() - QRectF(this->rect()).center();
    return qRound(255 * opacity * maskAt(std::hypot(d.x(), d.y())));
}

QRectF VantrelGridPattern::squareRect(const Square &square) const
{
    return QRectF(
        square.cell.x() * m_cellSize + 0.5, square.cell.y() * m_cellSize + 0.5, m_cellSize - 1, m_cellSize - 1);
}

// The grid is the same in every frame: drawn once per size and kept, so a frame only fills the
// squares that changed.
const QPixmap &VantrelGridPattern::gridLines()
{
    const qreal dpr = devicePixelRatioF();
    const QColor accent = VantrelTheme::accent();
    if (!m_lines.isNull() && m_lines.size() == size() * dpr && m_linesColor == accent)
        return m_lines;
    m_linesColor = accent;
    m_lines = QPixmap(size() * dpr);
    m_lines.setDevicePixelRatio(dpr);
    m_lines.fill(Qt::transparent);
    QPainter painter(&m_lines);
    const QPointF centre = QRectF(rect()).center();
    QRadialGradient mask(centre, 400);
    QColor line = accent;
    line.setAlphaF(0.08f);
    QColor clear = line;
    clear.setAlphaF(0);
    mask.setColorAt(0, line);
    mask.setColorAt(50.0 / 400.0, line);
    mask.setColorAt(1, clear);
    QPainterPath grid;
    for (int i = 0; i <= m_cols; ++i) {
        grid.moveTo(i * m_cellSize, 0);
        grid.lineTo(i * m_cellSize, height());
    }
    for (int j = 0; j <= m_rows; ++j) {
        grid.moveTo(0, j * m_cellSize);
        grid.lineTo(width(), j * m_cellSize);
    }
    painter.setPen(QPen(QBrush(mask), 0.5));
    painter.drawPath(grid);
    return m_lines;
}

void VantrelGridPattern::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    for (const QRect &part : event->region()) {
        if (m_background.isValid())
            painter.fillRect(part, m_background);
        const QRectF target(part);
        painter.drawPixmap(target, gridLines(), QRectF(target.topLeft() * dpr, target.size() * dpr));
    }
    // The painter is already held to the event's region.
    const QColor accent = VantrelTheme::accent();
    for (const Square &square : std::as_const(m_squares)) {
        const QRectF r = squareRect(square);
        const int alpha = shownAlpha(r, square.opacity);
        if (alpha <= 0 || !event->region().intersects(r.toAlignedRect()))
            continue;
        QColor fill = accent;
        fill.setAlpha(alpha);
        painter.fillRect(r, fill);
    }
}

void VantrelGridPattern::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_lines = QPixmap();
    m_cols = cellCount(width(), m_cellSize);
    m_rows = cellCount(height(), m_cellSize);
    for (Square &square : m_squares) {
        if (square.cell.x() >= m_cols || square.cell.y() >= m_rows)
            randomize(square);
    }
}

void VantrelGridPattern::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shown.start();
    for (Square &square : m_squares) {
        square.round = -1;
        square.opacity = 0;
    }
    m_timer.start();
}

void VantrelGridPattern::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace vantrel
