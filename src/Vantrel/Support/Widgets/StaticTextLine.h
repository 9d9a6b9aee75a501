#pragma once
// One line of plain text, laid out once and drawn from the kept layout as QPainter::drawText
// draws it. Laying a text out (shaping) is most of what drawing a short text costs, and a
// widget over an animation is drawn again at every frame behind it with the same text.
//
// StaticTextLabel is a QLabel that draws its single line of plain text this way; any other
// label (rich text, wrapped, framed, indented, disabled, a pixmap) is drawn by QLabel.

#include <QFont>
#include <QLabel>
#include <QStaticText>

class QPainter;

namespace vantrel {

class StaticTextLine
{
public:
    // Draws `text` in `rect` aligned by `alignment` with the painter's font and pen; the layout
    // is made again only when the text or the font changed.
    void draw(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text);
    // Where the last draw put the line (its box, within the rectangle); empty for no text.
    QRectF lastBox() const { return m_lastBox; }
    // How many times a text was laid out (a count for tests).
    int layouts() const { return m_layouts; }

private:
    QStaticText m_text;
    QFont m_font;
    bool m_prepared = false;
    QRectF m_lastBox;
    int m_layouts = 0;
};

class StaticTextLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StaticTextLine m_line;
    // What the line was last drawn with: a paint of only a part that misses it (an animation
    // behind the label changed there) then leaves the text alone.
    QString m_drawnText;
    QRect m_drawnIn;
    Qt::Alignment m_drawnAlignment;
    QFont m_drawnFont;
};

} // namespace vantrel
