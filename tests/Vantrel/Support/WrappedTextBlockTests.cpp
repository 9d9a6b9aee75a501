// Wrapped text drawn from a kept layout looks exactly as drawn afresh, measures as the font
// metrics measure it, and is laid out again only for a new text, width or font.
#include "Vantrel/Support/Widgets/WrappedTextBlock.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

using namespace vantrel;

namespace WrappedTextBlockTests {

struct Case
{
    const char *text;
    int pixelSize;
    qreal width;
    qreal clipHeight; // of the rectangle drawText is given; 0: as tall as the text
};

const Case cases[] = {
    { "Talk Mode can't listen: no usable audio input device available.", 13, 256, 0 },
    { "Short", 13, 256, 0 },
    { "Two lines\nby a new line, the second one long enough to wrap again", 13, 180, 0 },
    { "A\ttab and a\rreturn", 15, 200, 0 },
    { "Supercalifragilisticexpialidociously-long-word-that-cannot-break here", 12, 120, 0 },
    { "\u00c9t\u00e9 \u2014 caf\u00e9 cr\u00e8me br\u00fbl\u00e9e, na\u00efve fa\u00e7ade r\u00e9sum\u00e9", 14, 150,
        0 },
    { "Cut at the rectangle's bottom: these words run over more lines than it holds", 13, 120, 30 },
};

QFont fontOf(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

QImage canvas()
{
    QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(28, 28, 32, 235));
    return image;
}

} // namespace WrappedTextBlockTests

namespace W = WrappedTextBlockTests;

TEST(WrappedTextBlock, DrawsAndMeasuresAsDrawTextDoes)
{
    constexpr int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    for (const W::Case &c : W::cases) {
        const QString text = QString::fromUtf8(c.text);
        const QFont font = W::fontOf(c.pixelSize);
        const QRectF measured = QFontMetricsF(font).boundingRect(QRectF(0, 0, c.width, 1000), flags, text);
        const qreal height = c.clipHeight > 0 ? c.clipHeight : std::ceil(measured.height());
        const QRectF rect(12.5, 8, c.width, height);
        QImage fresh = W::canvas();
        {
            QPainter painter(&fresh);
            painter.setFont(font);
            painter.setPen(QColor(255, 255, 255, 235));
            painter.drawText(rect, flags, text);
        }
        WrappedTextBlock block;
        QImage kept = W::canvas();
        for (int pass = 0; pass < 2; ++pass) { // the second pass draws from the kept layout
            kept.fill(QColor(28, 28, 32, 235));
            QPainter painter(&kept);
            painter.setFont(font);
            painter.setPen(QColor(255, 255, 255, 235));
            block.setText(text, painter.font(), c.width);
            block.draw(painter, rect.topLeft(), rect.height());
        }
        EXPECT_EQ(block.layouts(), 1) << c.text;
        EXPECT_TRUE(kept == fresh) << c.text;
        EXPECT_EQ(block.size(), measured.size()) << c.text;
    }
}

TEST(WrappedTextBlock, LaysOutAgainOnlyForANewTextWidthOrFont)
{
    WrappedTextBlock block;
    const QString text = QStringLiteral("Talk Mode can't listen: no usable audio input device available.");
    block.setText(text, W::fontOf(13), 256);
    block.setText(text, W::fontOf(13), 256);
    EXPECT_EQ(block.layouts(), 1);
    const QSizeF wide = block.size();
    block.setText(text, W::fontOf(13), 120);
    EXPECT_EQ(block.layouts(), 2);
    EXPECT_GT(block.size().height(), wide.height());
    block.setText(text, W::fontOf(15), 120);
    EXPECT_EQ(block.layouts(), 3);
    block.setText(QStringLiteral("Listening"), W::fontOf(15), 120);
    EXPECT_EQ(block.layouts(), 4);
}
