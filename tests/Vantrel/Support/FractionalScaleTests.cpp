// The app's style under a fractional display scale (125 %, 150 %), where it fits menus and
// windows to the screen's own pixels. Offscreen there is no X server to ask for them, though the
// platform answers as X11: a menu shows where Qt places it. Run at QT_SCALE_FACTOR=1.5 by the
// ctest entry VantrelTests.FractionalScale; elsewhere it skips.
#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"
#include "Vantrel/Support/Widgets/PlainTextLines.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;

namespace {

bool fractionalScale()
{
    const qreal ratio = qGuiApp->devicePixelRatio();
    return ratio != std::floor(ratio);
}

} // namespace

TEST(FractionalScale, AMenuShowsWithoutAnXServerToAsk)
{
    if (!fractionalScale())
        GTEST_SKIP() << "run at a fractional scale by VantrelTests.FractionalScale";
    AppControlsStyle::install();
    QMenu menu;
    menu.addAction(QStringLiteral("Open Chat"));
    menu.addAction(QStringLiteral("Settings…"));
    menu.popup(QPoint(20, 20));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), QPoint(20, 20));
    menu.hide();
}

// The composer's text area is as tall as its lines: the text it holds shows whole, without a
// scroll bar beside it (the text layout rounds each line up to a whole pixel, more than the
// font's metrics give here), whatever the desktop's font size, in the window's composer (one
// line) and the panel's (up to four).
TEST(FractionalScale, TheComposerShowsItsLinesWithoutAScrollBar)
{
    if (!fractionalScale())
        GTEST_SKIP() << "run at a fractional scale by VantrelTests.FractionalScale";
    for (const bool panel : { false, true }) {
        for (int pixels = 12; pixels <= 24; ++pixels) {
            SCOPED_TRACE(testing::Message() << (panel ? "panel" : "window") << ", " << pixels << " px");
            QWidget window;
            auto *text = new ChatComposerTextEdit(&window);
            QFont font = QApplication::font();
            font.setPixelSize(pixels);
            text->setFont(font);
            const int lines = panel ? 4 : 1;
            if (panel)
                text->setLineFit(lines, 4);
            else
                text->setHeightRange(22, 3 * pixels);
            window.show();
            for (int line = 1; line <= lines; ++line) {
                text->setPlainText(QStringList(line, QStringLiteral("Line")).join(QLatin1Char('\n')));
                QCoreApplication::processEvents();
                EXPECT_FALSE(text->verticalScrollBar()->isVisible())
                    << line << " lines, " << text->height() << " px high";
            }
        }
    }
}

// Any plain text edit sized by PlainTextLines (the composer's, Home's, the panel's message
// editor) shows that many lines whole, for the document margins and frames they use.
TEST(FractionalScale, APlainTextEditSizedForItsLinesShowsThemWithoutAScrollBar)
{
    if (!fractionalScale())
        GTEST_SKIP() << "run at a fractional scale by VantrelTests.FractionalScale";
    struct Shape
    {
        qreal margin;
        QFrame::Shape frame;
    };
    for (const Shape shape :
        { Shape { 0, QFrame::NoFrame }, Shape { 2, QFrame::NoFrame }, Shape { 4, QFrame::StyledPanel } }) {
        for (int pixels = 12; pixels <= 24; pixels += 3) {
            SCOPED_TRACE(testing::Message()
                << "margin " << shape.margin << ", frame " << int(shape.frame) << ", " << pixels << " px");
            QWidget window;
            auto *edit = new QPlainTextEdit(&window);
            edit->setFrameShape(shape.frame);
            edit->document()->setDocumentMargin(shape.margin);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            QFont font = QApplication::font();
            font.setPixelSize(pixels);
            edit->setFont(font);
            window.show();
            for (int lines = 1; lines <= 8; ++lines) {
                edit->setPlainText(QStringList(lines, QStringLiteral("Line")).join(QLatin1Char('\n')));
                edit->setFixedHeight(PlainTextLines::heightFor(edit, lines));
                QCoreApplication::processEvents();
                EXPECT_FALSE(edit->verticalScrollBar()->isVisible())
                    << lines << " lines, " << edit->height() << " px high";
            }
        }
    }
}
