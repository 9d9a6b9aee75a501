// Text drawn from a kept layout looks exactly as drawn afresh, and is laid out only once.
#include "Vantrel/Support/Widgets/StaticTextLine.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

using namespace vantrel;

namespace StaticTextLineTests {

struct Case
{
    const char *text;
    int pixelSize;
    Qt::Alignment alignment;
};

const Case cases[] = {
    { "Good evening, Ada", 28, Qt::AlignHCenter },
    { "Connected", 11, Qt::AlignLeft | Qt::AlignVCenter },
    { "Summarise my unread mail", 13, Qt::AlignVCenter | Qt::AlignLeft },
    { "gpt-5 \u00b7 ready", 12, Qt::AlignRight | Qt::AlignBottom },
    { "\u00c9t\u00e9 \u2014 caf\u00e9", 15, Qt::AlignCenter },
};

QFont fontOf(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

QImage canvas()
{
    QImage image(260, 60, QImage::Format_RGB32);
    image.fill(QColor(20, 24, 30));
    return image;
}

} // namespace StaticTextLineTests

using namespace StaticTextLineTests;

TEST(StaticTextLine, DrawsAsDrawTextDoes)
{
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QRectF rect(7.5, 4, 240, 50);
        QImage fresh = canvas();
        {
            QPainter painter(&fresh);
            painter.setFont(fontOf(c.pixelSize));
            painter.setPen(QColor(230, 230, 235));
            painter.drawText(rect, int(c.alignment), text);
        }
        QImage kept = canvas();
        StaticTextLine line;
        for (int pass = 0; pass < 2; ++pass) { // the second pass draws from the kept layout
            QPainter painter(&kept);
            painter.setFont(fontOf(c.pixelSize));
            painter.setPen(QColor(230, 230, 235));
            if (pass == 1)
                kept.fill(QColor(20, 24, 30));
            line.draw(painter, rect, c.alignment, text);
        }
        EXPECT_EQ(kept, fresh) << c.text;
    }
}

TEST(StaticTextLine, ALabelDrawsAsQLabelDoes)
{
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QLabel plain(text);
        StaticTextLabel kept(text);
        for (QLabel *label : { &plain, static_cast<QLabel *>(&kept) }) {
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(c.alignment);
            label->setFont(fontOf(c.pixelSize));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, QColor(200, 210, 220));
            label->setPalette(palette);
            label->resize(240, 50);
        }
        EXPECT_EQ(kept.grab().toImage(), plain.grab().toImage()) << c.text;
        // A new text is laid out again.
        kept.setText(QStringLiteral("Good morning"));
        plain.setText(QStringLiteral("Good morning"));
        EXPECT_EQ(kept.grab().toImage(), plain.grab().toImage()) << c.text;
    }
}

// A label over an animation is drawn again for each change behind it, mostly away from its text:
// whatever the part drawn, the screen then shows what drawing the label whole shows.
TEST(StaticTextLine, ALabelDrawnInPartLooksAsDrawnWhole)
{
    for (const Case &c : cases) {
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, QColor(20, 24, 30));
        palette.setColor(QPalette::WindowText, QColor(200, 210, 220));
        backdrop.setPalette(palette);
        backdrop.resize(400, 90);
        StaticTextLabel label(QString::fromUtf8(c.text), &backdrop);
        label.setTextFormat(Qt::PlainText);
        label.setAlignment(c.alignment);
        label.setFont(fontOf(c.pixelSize));
        label.setGeometry(10, 10, 380, 70);
        backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
        const QRect text = QFontMetrics(label.font()).boundingRect(label.text());
        const QRect parts[] = {
            QRect(0, 0, 380, 1), // the top edge
            QRect(0, 35, 380, 1), // a row across
            QRect(190, 0, 1, 70), // a column down the middle
            QRect(0, 0, 12, 12), // a corner
            QRect(370, 58, 10, 12), // the other
            QRect(0, 0, 2, 70), // the left edge
            QRect(378, 0, 2, 70), // the right edge
        };
        for (const QRect &part : parts) {
            label.update(); // whole first
            QCoreApplication::processEvents();
            label.update(part);
            QCoreApplication::processEvents();
            const QImage onScreen = backdrop.screen()->grabWindow(backdrop.winId()).toImage();
            EXPECT_TRUE(onScreen.convertToFormat(QImage::Format_RGB32)
                == backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32))
                << c.text << " " << part.x() << "," << part.y() << " text " << text.width();
        }
    }
}
