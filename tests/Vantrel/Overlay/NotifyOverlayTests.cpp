#include "Vantrel/Overlay/NotifyOverlayController.h"
#include "Vantrel/Overlay/Widgets/NotifyOverlayPanel.h"
#include "Vantrel/Overlay/Widgets/OverlayPanelFactory.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

using namespace vantrel;
using vantrel::test::waitUntil;

TEST(OverlayPanelFactory, PanelsNeverTakeFocus)
{
    std::unique_ptr<QWidget> panel(
        OverlayPanelFactory::makePanel(QSize(100, 40), OverlayPanelFactory::Level::floating, true, false));
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel->size(), QSize(100, 40));
}

TEST(OverlayPanelFactory, PresentFadesInAndDismissLeavesThePanelShownUntilHidden)
{
    std::unique_ptr<QWidget> panel(
        OverlayPanelFactory::makePanel(QSize(100, 40), OverlayPanelFactory::Level::floating, true, false));
    OverlayPanelFactory::animatePresent(panel.get(), QRect(10, 16, 100, 40), QRect(10, 10, 100, 40), 20);
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(
        waitUntil([&] { return panel->geometry() == QRect(10, 10, 100, 40) && panel->windowOpacity() > 0.99; }));

    bool done = false;
    OverlayPanelFactory::animateDismiss(panel.get(), 8, 6, 20, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(18, 4, 100, 40)); // right and up
    EXPECT_LT(panel->windowOpacity(), 0.01);

    // Presented again while visible: jumps to `from` and fades in from 0.
    OverlayPanelFactory::animatePresent(panel.get(), QRect(0, 6, 100, 40), QRect(0, 0, 100, 40), 20);
    EXPECT_LT(panel->windowOpacity(), 0.01);
    ASSERT_TRUE(waitUntil([&] { return panel->windowOpacity() > 0.99; }));

    bool hidden = false;
    OverlayPanelFactory::animateDismissAndHide(panel.get(), 0, 0, 20, [&] { hidden = true; });
    ASSERT_TRUE(waitUntil([&] { return hidden; }));
    EXPECT_FALSE(panel->isVisible());
}

TEST(NotifyOverlay, SizesPlacesAndDismissesTheCard)
{
    auto panel = std::make_unique<NotifyOverlayPanel>();
    NotifyOverlayPanel *card = panel.get();
    NotifyOverlayController controller(std::move(panel));
    controller.present(QString(), QString(), 0);
    EXPECT_EQ(controller.measuredHeight(), NotifyOverlayController::minHeight);
    EXPECT_TRUE(controller.model().isVisible);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = controller.targetFrame();
    EXPECT_EQ(frame.right(), area.right() - 8);
    EXPECT_EQ(frame.top(), area.top() + 8);
    EXPECT_EQ(frame.width(), 360);

    controller.present(QStringLiteral("<b>Title</b>"), QString(5000, u'w') + QStringLiteral(" end"), 0);
    EXPECT_LE(controller.measuredHeight(), NotifyOverlayController::maxHeight);
    // Outside text is shown as it is, never as markup.
    const auto labels = card->window()->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel *label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // A click dismisses at once; no later auto-dismissal happens.
    controller.present(QStringLiteral("t"), QStringLiteral("b"), 0.05);
    QMouseEvent release(
        QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card->window(), &release);
    ASSERT_TRUE(waitUntil([&] { return !controller.model().isVisible; }));
    EXPECT_FALSE(card->window()->isVisible());
}

TEST(NotifyOverlay, AutoDismissRestartsWithEachPresent)
{
    NotifyOverlayController controller(std::make_unique<NotifyOverlayPanel>());
    controller.present(QStringLiteral("one"), QStringLiteral("b"), 0.2);
    controller.present(QStringLiteral("two"), QStringLiteral("b"), 0.05);
    EXPECT_EQ(controller.model().title, QStringLiteral("two"));
    ASSERT_TRUE(waitUntil([&] { return !controller.model().isVisible; }));
}
