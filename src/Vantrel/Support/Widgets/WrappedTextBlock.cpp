#include "Vantrel/Support/Widgets/WrappedTextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace vantrel {

void WrappedTextBlock::setText(const QString &text, const QFont &font, qreal width)
{
    if (m_layout && text == m_text && width == m_width && font == m_font && font.resolveMask() == m_font.resolveMask())
        return;
    m_text = text;
    m_font = font;
    m_width = width;
    ++m_layouts;
    // drawText's own reading of the text: a new line breaks the line, a tab or a carriage
    // return is a space, and a text of length variants shows its first.
    QString shown = text.left(text.indexOf(QChar(0x9c)));
    for (QChar &c : shown) {
        if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\r' || c == u'\t')
            c = u' ';
    }
    m_layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setAlignment(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WordWrap);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    if (shown.isEmpty()) {
        m_size = QSizeF(0, QFontMetricsF(font).height());
        return;
    }
    // Lines one leading apart, each on a whole pixel, as drawText places them.
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    qreal widest = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(std::max<qreal>(0, width));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        widest = std::max(widest, line.naturalTextWidth());
    }
    m_layout->endLayout();
    m_size = QSizeF(widest, height);
}

void WrappedTextBlock::draw(QPainter &painter, const QPointF &topLeft, qreal clipHeight) const
{
    if (!m_layout || m_text.isEmpty())
        return;
    const QRectF box(topLeft, QSizeF(std::max<qreal>(0, m_width), clipHeight));
    const bool overflows = !box.contains(QRectF(topLeft, m_size));
    if (overflows) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        // drawText stops at the first line that reaches past its rectangle's bottom.
        const QTextLine line = m_layout->lineAt(i);
        line.draw(&painter, topLeft);
        if (line.y() + line.ascent() + line.descent() >= clipHeight)
            break;
    }
    if (overflows)
        painter.restore();
}

} // namespace vantrel
