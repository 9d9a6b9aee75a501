// Tab from outside a scrolling pane into it (from a bar above it, as the onboarding page's foot or
// a conversation's toolbar) scrolls the control it reaches into view, as Tab within the pane
// does; without the app's follower Qt leaves it scrolled away.

#include "Vantrel/Support/Widgets/FocusInView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
