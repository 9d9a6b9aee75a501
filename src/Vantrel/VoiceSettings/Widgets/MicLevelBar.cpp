#include "MicLevelBar.h"

#include "Vantrel/Support/ReadableColors.h"

#include "Vantrel/VoiceSettings/MicLevelCells.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {
constexpr int cellWidth = 14;
constexpr int cellHeight = 10;
constexpr int spacing = 3;
constexpr int padding = 4;
} // namespace

MicLevelBar::MicLevelBar(int segments, QWidget *parent)
    : QWidget(parent)
    , m_segments(std::max(0, segments))
{
    setAccessibleName(QStringLiteral("Live level"));
}

void MicLevelBar::setLevel(double level)
{
    if (qFuzzyCompare(level + 1, m_level + 1))
        return;
    m_level = level;
    update();
}

QSize MicLevelBar::sizeHint() const
{
    const int width = m_segments * cellWidth + std::max(0, m_segments - 1) * spacing + 2 * padding;
    return { width, cellHeight + 2 * padding };
}

void MicLevelBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize hint = sizeHint();
    const QRectF frame(0.5, (height() - hint.height()) / 2.0 + 0.5, hint.width() - 1, hint.height() - 1);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.25);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 6, 6);

    const bool dark = ReadableColors::isDark(palette());
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_segments; ++i) {
        QColor color;
        switch (MicLevelCells::cell(i, m_segments, m_level)) {
        case MicLevelCells::Cell::off:
            color = QColor(142, 142, 147);
            color.setAlphaF(0.35);
            break;
        case MicLevelCells::Cell::green:
            color = dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
            break;
        case MicLevelCells::Cell::yellow:
            color = dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
            break;
        case MicLevelCells::Cell::red:
            color = dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
            break;
        }
        painter.setBrush(color);
        const QRectF cell(padding + i * (cellWidth + spacing), frame.top() - 0.5 + padding, cellWidth, cellHeight);
        painter.drawRoundedRect(cell, 2, 2);
    }
}

} // namespace vantrel
