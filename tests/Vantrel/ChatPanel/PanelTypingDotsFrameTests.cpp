// The panel's typing dots offscreen: a step and the frames of its ease repaint only the dots
// that change, only when their drawing changes, and leave on screen exactly what drawing the
// card whole shows.
#include "Vantrel/Chat/Widgets/TypingDots.h"
#include "Vantrel/ChatPanel/Widgets/PanelMessageWidgets.h"

#include "FrameChecks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <map>

using namespace vantrel;

TEST(PanelTypingDots, StepsRepaintOnlyTheDotsThatChangeAndLookAsDrawnWhole)
{
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(30, 30, 34));
    backdrop.setPalette(palette);
    backdrop.resize(160, 60);
    // Steps come from the test alone.
    PanelTypingIndicator indicator(&backdrop, 1'000'000);
    indicator.move(20, 10);
    TypingDots *dots = indicator.dots();
    qint64 now = 0;
    dots->setClock([&] { return now; });
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    recorder.watch(dots);
    recorder.watch(&indicator);
    const auto inDots
        = [&](QObject *w) { return w == dots ? recorder.drawn[w] : recorder.drawn[w].translated(-dots->pos()); };

    for (int step = 0; step < 3; ++step) {
        const int from = dots->activeDot();
        recorder.clear();
        dots->tick();
        const int to = dots->activeDot();
        const int still = 3 - from - to;
        QCoreApplication::processEvents();
        // The step itself draws nothing new: the ease starts where the last one ended.
        EXPECT_EQ(recorder.paints[dots], 0) << "step " << step;
        ASSERT_TRUE(dots->isEasing());
        int frames = 0;
        while (dots->isEasing()) {
            now += TypingDots::easeFrameMs;
            dots->easeFrame();
            QCoreApplication::processEvents();
            ++frames;
            const QImage onScreen = asRgb(backdrop.screen()->grabWindow(backdrop.winId()));
            recorder.paused = true;
            EXPECT_TRUE(onScreen == asRgb(backdrop.grab())) << "step " << step << " frame " << frames;
            recorder.paused = false;
        }
        EXPECT_EQ(frames, 10) << "a 300 ms ease at 30 frames a second";
        EXPECT_EQ(recorder.paints[dots], frames);
        // Only the two dots that trade the highlight, on the dots and on the card under them.
        const QRegion changing = QRegion(dots->dotBox(from)) + dots->dotBox(to);
        for (QObject *w : { static_cast<QObject *>(dots), static_cast<QObject *>(&indicator) }) {
            EXPECT_TRUE((inDots(w) - changing).isEmpty()) << "step " << step;
            EXPECT_FALSE(inDots(w).intersects(dots->dotBox(still))) << "step " << step;
        }
        // A frame that draws nothing new asks for no paint.
        recorder.clear();
        dots->easeFrame();
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.paints[dots], 0);
    }
}
