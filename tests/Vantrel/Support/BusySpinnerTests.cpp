// The app's one spinner: it runs a timer only while some of it can be seen, and each step
// repaints only its own rectangle.
#include "Vantrel/Support/Widgets/BusySpinner.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;

namespace BusySpinnerTests {

// Records the rectangles it is asked to repaint.
class RecordingSpinner : public BusySpinner
{
public:
    using BusySpinner::BusySpinner;
    QList<QRect> painted;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted.append(event->rect());
        BusySpinner::paintEvent(event);
    }
};

} // namespace BusySpinnerTests

TEST(BusySpinner, TurnsOnlyWhileSomeOfItIsOnScreen)
{
    // A window showing one page of a row of two, as the onboarding pages slide: the spinner sits
    // on the second page.
    QWidget window;
    window.resize(100, 100);
    auto *row = new QWidget(&window);
    row->setGeometry(0, 0, 200, 100);
    auto *spinner = new BusySpinner(22, row);
    spinner->move(140, 40);
    window.show();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(spinner->isTurning()) << "off the window's edge";

    row->move(-100, 0);
    EXPECT_TRUE(spinner->isTurning()) << "its page slid into view";
    row->move(-30, 0);
    EXPECT_FALSE(spinner->isTurning());
    spinner->move(110, 40);
    EXPECT_TRUE(spinner->isTurning()) << "partly in view";

    window.hide();
    EXPECT_FALSE(spinner->isTurning());
    window.show();
    EXPECT_TRUE(spinner->isTurning());

    // A new parent is watched too.
    auto *other = new QWidget(&window);
    other->setGeometry(0, 0, 300, 100);
    other->show();
    spinner->setParent(other);
    spinner->move(10, 10);
    spinner->show();
    EXPECT_TRUE(spinner->isTurning());
    other->move(-200, 0);
    EXPECT_FALSE(spinner->isTurning());
}

TEST(BusySpinner, AHiddenSpinnerRunsNoTimer)
{
    QWidget window;
    window.resize(100, 100);
    auto *spinner = new BusySpinner(16, &window);
    spinner->hide();
    window.show();
    EXPECT_FALSE(spinner->isTurning()) << "made hidden, as a refresh button's spinner is";
    spinner->show();
    EXPECT_TRUE(spinner->isTurning());
    spinner->hide();
    EXPECT_FALSE(spinner->isTurning());

    // Never shown at all: no window, no timer.
    BusySpinner lonely(12);
    EXPECT_FALSE(lonely.isTurning());
}

TEST(BusySpinner, TurnsByRepaintingOnlyItself)
{
    QWidget window;
    window.resize(200, 120);
    auto *layout = new QVBoxLayout(&window);
    auto *spinner = new BusySpinnerTests::RecordingSpinner(22, &window);
    layout->addWidget(spinner);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(spinner->isTurning());
    EXPECT_EQ(spinner->size(), QSize(22, 22));
    EXPECT_EQ(spinner->sizeHint(), QSize(22, 22));

    spinner->painted.clear();
    const int before = spinner->angle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner->angle() != before && !spinner->painted.isEmpty(); }, 2000));
    for (const QRect &rect : std::as_const(spinner->painted))
        EXPECT_TRUE(spinner->rect().contains(rect)) << "repaints no more than its own rectangle";
}
