// The composer's placeholder offscreen: laid out once for its text and font however often the
// caret's blink or anything else draws the text area again, and drawn in part it looks as
// drawn whole.
#include "Vantrel/Chat/Widgets/ChatComposer.h"

#include "FrameChecks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QTest>

using namespace vantrel;

TEST(ComposerPlaceholder, LaidOutOnceAndDrawnInPartLooksAsDrawnWhole)
{
    // The caret stays still: the test draws the parts itself.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    ChatComposerTextEdit edit;
    edit.setPlaceholder(QStringLiteral("Message Vantrel\u2026"));
    QFont font = edit.font();
    font.setPixelSize(14);
    edit.setFont(font);
    edit.resize(420, 60);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.placeholderLayouts(), 1);

    QWidget *viewport = edit.viewport();
    const QRect caret = edit.cursorRect().adjusted(-1, -1, 1, 1);
    const int textWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Message Vantrel\u2026"));
    const QRect parts[] = {
        caret, // the caret's blink
        QRect(textWidth / 2, 0, 1, viewport->height()), // a column through the text
        QRect(0, viewport->height() / 3, viewport->width(), 1), // a row through it
        QRect(textWidth - 4, 2, 6, 6), // its last letters
        QRect(viewport->width() - 10, 0, 10, 10), // away from it
    };
    for (const QRect &part : parts) {
        viewport->update(); // whole, as drawn afresh
        QCoreApplication::processEvents();
        viewport->update(part);
        QCoreApplication::processEvents();
        const QImage onScreen = asRgb(edit.screen()->grabWindow(edit.winId()));
        EXPECT_TRUE(onScreen == asRgb(edit.grab())) << part.x() << "," << part.y();
    }
    for (int blink = 0; blink < 20; ++blink)
        viewport->repaint(caret);
    EXPECT_EQ(edit.placeholderLayouts(), 1);

    // A new font lays it out again; text hides it, and it comes back laid out as it was.
    font.setPixelSize(16);
    edit.setFont(font);
    viewport->repaint();
    EXPECT_EQ(edit.placeholderLayouts(), 2);
    edit.setPlainText(QStringLiteral("hello"));
    viewport->repaint();
    edit.clear();
    viewport->repaint();
    EXPECT_EQ(edit.placeholderLayouts(), 2);
    QApplication::setCursorFlashTime(flashTime);
}
