#pragma once
// Plain text wrapped at words within a width, laid out once and drawn from the kept layout as
// QPainter::drawText(rect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text) draws it in a
// left-to-right layout.
// A box of text over an animation is drawn again with every frame that reaches it, and laying
// wrapped text out is most of what drawing it costs.

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace vantrel {

class WrappedTextBlock
{
public:
    // Lays `text` out in `font` within `width`, unless it is laid out so already. The font is
    // the one drawn with (QPainter::font() after setFont, or QFont(font, device)).
    void setText(const QString &text, const QFont &font, qreal width);
    // The lines' extent, as QFontMetricsF::boundingRect gives it for the same flags.
    QSizeF size() const { return m_size; }
    // Draws the lines with the painter's pen, their box's top left at `topLeft`, cut at
    // `topLeft` plus the width and `clipHeight` as drawText cuts at its rectangle.
    void draw(QPainter &painter, const QPointF &topLeft, qreal clipHeight) const;
    // How many times a text was laid out (a count for tests).
    int layouts() const { return m_layouts; }

private:
    std::unique_ptr<QTextLayout> m_layout;
    QString m_text;
    QFont m_font;
    qreal m_width = -1;
    QSizeF m_size;
    int m_layouts = 0;
};

} // namespace vantrel
