// Tab from outside a scrolling pane into it (from a bar above it, as the onboarding page's foot or
// a conversation's toolbar) scrolls the control it reaches into view, as Tab within the pane
// does; without the app's follower Qt leaves it scrolled away. A text field is brought in whole
// with its focus ring, not only its caret.

#include "Vantrel/Support/Widgets/FocusInView.h"

#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace vantrel;

TEST(FocusInView, TabFromOutsideAScrollingPaneBringsTheControlIntoView)
{
    FocusInView::install();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *above = new QPushButton(QStringLiteral("Above"));
    layout->addWidget(above);
    auto *area = new QScrollArea;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The pane's only stop lies below a tall gap, out of view until scrolled.
    column->addSpacing(900);
    auto *below = new QPushButton(QStringLiteral("Below"));
    column->addWidget(below);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(area);
    window.resize(300, 240);
    window.show();
    window.activateWindow();
    above->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(area->verticalScrollBar()->value(), 0);
    ASSERT_TRUE(below->visibleRegion().isEmpty());

    QTest::keyClick(above, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), below);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(below->visibleRegion().isEmpty());
}

// A field at a scrolled page's foot (as the onboarding chat's composer) whose caret is in view and
// whose lower edge is not: Tab brings the field and the ring's band around it wholly into the
// page's view, and the ring drawn there is not cut by the view's edge.
TEST(FocusInView, TabToAFieldAtThePagesFootShowsTheFieldAndItsRingWhole)
{
    AppControlsStyle::install();
    FocusInView::install();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *above = new QPushButton(QStringLiteral("Above"));
    layout->addWidget(above);
    auto *area = new QScrollArea;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 8);
    column->addSpacing(140);
    auto *field = new QPlainTextEdit;
    field->setFixedHeight(80);
    column->addWidget(field);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(area);
    window.resize(300, 260);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
    above->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    QWidget *view = area->viewport();
    const auto inView = [&](int margin) {
        return QRect(field->mapTo(view, QPoint(0, 0)), field->size()).adjusted(-margin, -margin, margin, margin);
    };
    // As the page opens: the caret's line shows, the field's foot lies below the view.
    ASSERT_EQ(area->verticalScrollBar()->value(), 0);
    ASSERT_TRUE(view->rect().contains(field->cursorRect().translated(field->viewport()->mapTo(view, QPoint(0, 0)))));
    ASSERT_FALSE(view->rect().contains(inView(0)));

    QTest::keyClick(above, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    const int ring = std::max(field->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, field),
        field->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, field));
    EXPECT_GT(ring, 0);
    EXPECT_TRUE(view->rect().contains(inView(ring))) << "field with ring at " << inView(ring).y() << ".."
                                                     << inView(ring).bottom() << " in a view of " << view->height();
    // The ring itself: shown, and lying inside what clips it.
    QFocusFrame *frame = nullptr;
    for (QFocusFrame *candidate : window.findChildren<QFocusFrame *>()) {
        if (candidate->isVisible())
            frame = candidate;
    }
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->parentWidget());
    EXPECT_TRUE(frame->parentWidget()->rect().contains(frame->geometry()));
}
