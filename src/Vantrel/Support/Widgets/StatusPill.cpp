#include "Vantrel/Support/Widgets/StatusPill.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {
constexpr int horizontalPadding = 7;
constexpr int verticalPadding = 3;
} // namespace

StatusPill::StatusPill(QWidget *parent)
    : QWidget(parent)
    , m_tint(palette().color(QPalette::PlaceholderText))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPill::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void StatusPill::setTint(const QColor &tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

void StatusPill::setFillOpacity(double opacity)
{
    m_fillOpacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

QFont StatusPill::pillFont(const QFont &font)
{
    QFont f = font;
    f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.8));
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize StatusPill::sizeFor(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(pillFont(font));
    return { metrics.horizontalAdvance(text) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding };
}

QSize StatusPill::sizeHint() const
{
    return sizeFor(m_text, font());
}

void StatusPill::paintPill(QPainter *painter, const QRect &rect, const QString &text, const QColor &tint,
    const QFont &font, double fillOpacity)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = tint;
    fill.setAlphaF(float(fillOpacity * tint.alphaF()));
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter->fillPath(capsule, fill);
    painter->setFont(pillFont(font));
    painter->setPen(tint);
    painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter->restore();
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPill(&painter, rect(), m_text, m_tint, font(), m_fillOpacity);
}

void StatusPill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace vantrel
