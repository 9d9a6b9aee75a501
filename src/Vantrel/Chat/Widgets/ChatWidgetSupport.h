#pragma once
// Small helpers the chat views share: the colours that follow the palette, fonts and plain
// labels, the painting of card chrome, and the clipboard. The pieces that are classes have
// their own files (ChatTextView, ChatIconButton, ChatViewEnvironment).

#include "Vantrel/Chat/Widgets/ChatViewEnvironment.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

class QLabel;
class QPainter;
class QPainterPath;
class QScrollArea;
class QWidget;

namespace vantrel {

namespace ChatClipboard {
// Replaces the clipboard's content with the plain text only.
void copyText(const QString &text);
} // namespace ChatClipboard

namespace ChatColors {
QColor label(const QWidget *widget);
QColor secondary(const QWidget *widget);
QColor tertiary(const QWidget *widget);
// A field's placeholder: faded as tertiary text, read as text at 4.5:1.
QColor hint(const QWidget *widget);
QColor accent(const QWidget *widget);
// The translucent material behind cards and the composer.
QColor material(const QWidget *widget, bool thin = false);
} // namespace ChatColors

namespace ChatText {
// The application font at a pixel size, weight and slant.
QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal, bool italic = false);
// The system's fixed-width font at a pixel size (tool output, source code).
QFont monoFont(int pixels);
// A label for outside text: plain text, in the font and colour given.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// The same in a chat row (made anew when the palette changes). In its parent's text colour it
// takes that from the parent rather than from a palette of its own: setting a palette resolves
// it and hands it down, for each of the many labels the list builds as it scrolls.
QLabel *rowLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
} // namespace ChatText

namespace ChatPaint {
// A rounded rectangle filled and stroked inside its edge. The paint helpers draw a rectangle on
// the pixel grid from pictures made once per look (the list repaints every bubble and card in
// view as it scrolls); elsewhere they draw it as it is.
void roundedPanel(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke,
    qreal strokeWidth = 1.0);
void softShadow(QPainter &painter, const QPainterPath &path, const QColor &color, qreal radius, QPointF offset);
// The same shadow under a rounded rectangle, stretched from a small tile made once per look, so
// that a tall bubble costs no more than a short one.
void softShadowRoundedRect(
    QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal radius, QPointF offset);
// The stroke of a rounded rectangle inset by half the stroke's width.
void roundedBorder(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal width);
// A rounded rectangle filled with one colour and bordered, over that shadow: what
// softShadowRoundedRect, a fill and a stroke of the border inset by half its width paint, from a
// picture made once per look (and per height of a short one, per width of a narrow one).
void shadowedRoundedPanel(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &fill,
    const QColor &border, qreal borderWidth, const QColor &shadow, qreal shadowRadius, QPointF shadowOffset);
// For a view that paints its own background: a scroll area and its viewport left clear, and the
// widget it scrolls where given.
void clearBackground(QScrollArea *area, QWidget *content = nullptr);
} // namespace ChatPaint

} // namespace vantrel
