// The orb's frames offscreen: each repaints only the rings' reach, the notice under the orb
// (which the widest rings reach) is laid out once, and what the frames leave on screen is the
// view as drawn whole.
#include "Vantrel/Talk/TalkOrbGeometry.h"
#include "Vantrel/Talk/TalkOverlayController.h"
#include "Vantrel/Talk/Widgets/TalkOrbView.h"

#include "FrameChecks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

using namespace vantrel;

namespace TalkOrbFrameTests {

const QString notice = QStringLiteral("Talk Mode can't listen: no usable audio input device available.");

} // namespace TalkOrbFrameTests

using namespace TalkOrbFrameTests;

TEST(TalkOrbFrames, FramesLayTheNoticeOutOnceAndRepaintOnlyTheRings)
{
    TalkOverlayController overlay;
    TalkOrbView view(&overlay, [] { return std::nullopt; }, {});
    double now = 0;
    view.setTimeSource([&] { return now; });
    overlay.updatePhase(TalkModePhase::listening);
    overlay.updateLevel(1.0);
    overlay.updateNotice(notice);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    // The widest rings reach into the notice's box, so frames draw it again.
    ASSERT_TRUE(view.frameArea().intersects(view.noticeRect(notice).toAlignedRect()));
    const int layouts = view.noticeLayouts();
    EXPECT_EQ(layouts, 1);
    PaintRecorder recorder;
    recorder.watch(&view);
    for (int frame = 0; frame < 30; ++frame) {
        now += 1.0 / 60;
        view.update(view.frameArea());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(recorder.paints[&view], 30);
    EXPECT_TRUE((recorder.drawn[&view] - view.frameArea()).isEmpty());
    EXPECT_EQ(view.noticeLayouts(), layouts);
    // A new text is laid out again, once.
    overlay.updateNotice(QStringLiteral("Microphone access is off."));
    QCoreApplication::processEvents();
    view.update(view.frameArea());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.noticeLayouts(), layouts + 1);
}

// With a compositor and without (the orb on its disc), in each phase, frames that repaint only
// their area leave exactly what drawing the whole view shows. The view is translucent: its
// frames are drawn as the window system's backing store draws them, the area cleared first
// (the offscreen platform's screen grab lays the window over a backdrop of its own).
TEST(TalkOrbFrames, AViewDrawnInPartLooksAsDrawnWhole)
{
    struct Case
    {
        bool composited;
        TalkModePhase phase;
        double level;
    };
    const Case cases[] = {
        { true, TalkModePhase::listening, 1.0 },
        { true, TalkModePhase::thinking, 0.0 },
        { true, TalkModePhase::speaking, 0.5 },
        { false, TalkModePhase::listening, 1.0 },
        { false, TalkModePhase::speaking, 0.8 },
    };
    const auto drawn = [](TalkOrbView &view, QImage &onto, const QRegion &part) {
        {
            QPainter clear(&onto);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &r : part)
                clear.fillRect(r, Qt::transparent);
        }
        // render() puts the part's top left at the offset given.
        view.render(&onto, part.boundingRect().topLeft(), part, QWidget::DrawChildren);
    };
    for (const Case &c : cases) {
        TalkOverlayController overlay;
        TalkOrbView view(&overlay, [] { return std::nullopt; }, {});
        double now = 0;
        view.setTimeSource([&] { return now; });
        view.setComposited(c.composited);
        overlay.updatePhase(c.phase);
        overlay.updateLevel(c.level);
        overlay.updateNotice(notice);
        QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
        drawn(view, shown, QRegion(view.rect()));
        for (int frame = 0; frame < 40; ++frame) {
            now += 0.037; // off the rings' and arcs' periods: every frame differs
            drawn(view, shown, QRegion(view.frameArea()));
            if (frame % 8 != 7)
                continue;
            QImage whole(view.size(), QImage::Format_ARGB32_Premultiplied);
            drawn(view, whole, QRegion(view.rect()));
            EXPECT_TRUE(shown == whole) << "composited " << c.composited << " phase " << int(c.phase) << " frame "
                                        << frame;
        }
    }
}
