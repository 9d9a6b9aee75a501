// A custom menu row acts on a click as a native menu item does: a release after a press on
// the row. The release of the right click that opened the menu is no click, even though the
// menu opens under the pointer.

#include "Vantrel/StatusItem/MenuSessionsInjector.h"
#include "Vantrel/StatusItem/Widgets/HighlightedMenuItemHostView.h"
#include "Vantrel/StatusItem/Widgets/MenuRowViews.h"

#include "StatusMenuRig.h"
#include "TestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

bool exposed(QWidget *window)
{
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

// A row and a neighbour in one window.
struct RowWindow
{
    QWidget window;
    HighlightedMenuItemHostView *row;
    QWidget *neighbour;

    RowWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        MenuRow model;
        model.kind = MenuRow::Kind::message;
        model.title = QStringLiteral("Row");
        model.symbol = QStringLiteral("circle.dashed");
        row = new HighlightedMenuItemHostView(MenuRowViews::make(model), 200);
        neighbour = new QWidget;
        neighbour->setFixedSize(200, 40);
        layout->addWidget(row);
        layout->addWidget(neighbour);
        window.show();
    }
};

enum class Step { press, rightPress, release, rightRelease, hideAndShow };
enum class Where { row, neighbour, offRow };

struct Gesture
{
    const char *name;
    QList<QPair<Step, Where>> steps;
    int clicks;
};

} // namespace

TEST(MenuRowClick, OnlyAReleaseAfterAPressOnTheRowIsAClick)
{
    const QList<Gesture> gestures {
        { "release without a press", { { Step::release, Where::row } }, 0 },
        { "right release without a press", { { Step::rightRelease, Where::row } }, 0 },
        { "press and release", { { Step::press, Where::row }, { Step::release, Where::row } }, 1 },
        { "right press and release", { { Step::rightPress, Where::row }, { Step::rightRelease, Where::row } }, 1 },
        { "two clicks",
            { { Step::press, Where::row }, { Step::release, Where::row }, { Step::press, Where::row },
                { Step::release, Where::row } },
            2 },
        { "press, move off, release elsewhere", { { Step::press, Where::row }, { Step::release, Where::offRow } }, 0 },
        { "press elsewhere, release on the row", { { Step::press, Where::neighbour }, { Step::release, Where::row } },
            0 },
        { "press, hidden before the release",
            { { Step::press, Where::row }, { Step::hideAndShow, Where::row }, { Step::release, Where::row } }, 0 },
        { "a refused click does not arm the next release",
            { { Step::press, Where::row }, { Step::release, Where::offRow }, { Step::release, Where::row } }, 0 },
    };
    for (const auto &gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        RowWindow w;
        ASSERT_TRUE(waitUntil([&] { return exposed(&w.window); }));
        QSignalSpy clicks(w.row, &HighlightedMenuItemHostView::clicked);
        const QPoint onRow = w.row->rect().center();
        for (const auto &[step, where] : gesture.steps) {
            // Events go through the window as the platform delivers them: a release goes to
            // the widget that took the press, wherever the pointer is.
            QWidget *target = where == Where::neighbour ? w.neighbour : w.row;
            const QPoint at = where == Where::offRow ? QPoint(onRow.x(), w.row->height() + 20)
                : where == Where::neighbour          ? w.neighbour->rect().center()
                                                     : onRow;
            switch (step) {
            case Step::press:
                QTest::mousePress(target, Qt::LeftButton, {}, at);
                break;
            case Step::rightPress:
                QTest::mousePress(target, Qt::RightButton, {}, at);
                break;
            case Step::release:
                QTest::mouseRelease(target, Qt::LeftButton, {}, at);
                break;
            case Step::rightRelease:
                QTest::mouseRelease(target, Qt::RightButton, {}, at);
                break;
            case Step::hideAndShow:
                w.window.hide();
                w.window.show();
                ASSERT_TRUE(waitUntil([&] { return exposed(&w.window); }));
                break;
            }
        }
        EXPECT_EQ(clicks.count(), gesture.clicks);
    }
}

namespace {
// Opens the real status menu with widget rows, as a right click on the icon does.
void openMenu(StatusMenuRig &rig)
{
    rig.menu()->popup(QPoint(40, 40));
    ASSERT_TRUE(waitUntil([&] { return exposed(rig.menu()) && rig.headerRow() && rig.headerRow()->isVisible(); }));
}
} // namespace

TEST(MenuRowClick, TheOpeningClicksReleaseOnTheHeaderDoesNotPause)
{
    StatusMenuRig rig(true);
    openMenu(rig);
    QWidget *header = rig.headerRow();
    // The right button's release arrives at the open menu, on the header row.
    QTest::mouseRelease(header, Qt::RightButton, {}, header->rect().center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.inputs.paused);
    EXPECT_TRUE(rig.menu()->isVisible());

    // A real click on the header then toggles pause once and closes the menu.
    QTest::mouseMove(header, header->rect().center());
    QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
    EXPECT_TRUE(waitUntil([&] { return !rig.menu()->isVisible(); }));
    EXPECT_TRUE(rig.inputs.paused);
}

TEST(MenuRowClick, ReturnOnTheHighlightedHeaderStillToggles)
{
    StatusMenuRig rig(true);
    openMenu(rig);
    QTest::keyClick(rig.menu(), Qt::Key_Down);
    ASSERT_TRUE(rig.menu()->activeAction());
    ASSERT_EQ(rig.menu()->activeAction(), rig.menu()->actions().first());
    QTest::keyClick(rig.menu(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !rig.menu()->isVisible(); }));
    EXPECT_TRUE(rig.inputs.paused);
}

// The pending pairing line in the header acts on its own: a click on it closes the menu and
// brings the pairing alert back, and does not toggle pause as the rest of the header does.
TEST(MenuRowClick, ThePendingPairingLineReopensTheAlert)
{
    StatusMenuRig rig(true);
    rig.inputs.devicePending = 1;
    openMenu(rig);
    QWidget *header = rig.headerRow();
    ASSERT_TRUE(header);
    QLabel *pending = nullptr;
    for (QLabel *label : header->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Device pairing pending (1)"))
            pending = label;
    }
    ASSERT_TRUE(pending);
    QTest::mouseMove(pending, pending->rect().center());
    QTest::mouseClick(pending, Qt::LeftButton, {}, pending->rect().center());
    EXPECT_TRUE(waitUntil([&] { return !rig.menu()->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return rig.actions.calls.contains(QStringLiteral("review devices")); }));
    EXPECT_FALSE(rig.inputs.paused);
}

namespace {
// The menu's hosted rows that light up, with their hosts.
QList<std::pair<QWidgetAction *, HighlightedMenuItemHostView *>> lightingRows(QMenu *menu)
{
    QList<std::pair<QWidgetAction *, HighlightedMenuItemHostView *>> rows;
    for (QAction *action : menu->actions()) {
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        auto *host
            = widgetAction ? qobject_cast<HighlightedMenuItemHostView *>(widgetAction->defaultWidget()) : nullptr;
        if (host && host->isVisible() && host->highlightsOnHover() && action->isEnabled())
            rows.append({ widgetAction, host });
    }
    return rows;
}

int highlighted(QMenu *menu)
{
    int count = 0;
    for (const auto &[action, host] : lightingRows(menu))
        count += host->hovered() ? 1 : 0;
    return count;
}

void enter(QWidget *widget)
{
    QEnterEvent event(widget->rect().center(), widget->mapTo(widget->window(), widget->rect().center()),
        widget->mapToGlobal(widget->rect().center()));
    QApplication::sendEvent(widget, &event);
}
} // namespace

// A hosted row's highlight follows the menu's current item. The pointer reaches another row
// without the first hearing that it left while a submenu is open (the menus pass the pointer
// between them): two rows stayed lit.
TEST(MenuRowHighlight, OneRowIsLitAsTheMenuMovesAndASubmenuOpens)
{
    StatusMenuRig rig(true, [](InjectorRig &services) {
        return QList<SessionRow> { services.row(QStringLiteral("second"), 60),
            services.row(QStringLiteral("third"), 90) };
    });
    openMenu(rig);
    ASSERT_TRUE(waitUntil([&] { return !rig.tagged(MenuSessionsInjector::tag).isEmpty(); }));
    QWidgetAction *withSubmenu = nullptr;
    HighlightedMenuItemHostView *submenuRow = nullptr;
    HighlightedMenuItemHostView *other = nullptr;
    for (const auto &[action, host] : lightingRows(rig.menu())) {
        if (action->menu() && !withSubmenu) {
            withSubmenu = action;
            submenuRow = host;
        } else if (!other && host != rig.headerRow()) {
            other = host;
        }
    }
    ASSERT_NE(submenuRow, nullptr) << "no session row with a submenu";
    ASSERT_NE(other, nullptr);

    // The pointer on the session row: it lights, is the menu's current item, its submenu opens.
    enter(submenuRow);
    EXPECT_TRUE(submenuRow->hovered());
    EXPECT_EQ(rig.menu()->activeAction(), withSubmenu);
    ASSERT_TRUE(waitUntil([&] { return withSubmenu->menu()->isVisible(); }));
    // Into the submenu: the row stays lit, as a native item does.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(submenuRow, &leave);
    EXPECT_TRUE(submenuRow->hovered());
    EXPECT_EQ(highlighted(rig.menu()), 1);
    // Back into the menu onto another row, with no leave for the first: one row lit.
    enter(other);
    EXPECT_TRUE(other->hovered());
    EXPECT_FALSE(submenuRow->hovered());
    EXPECT_EQ(highlighted(rig.menu()), 1);
    // A plain item made current (the pointer on it, or the keyboard): no hosted row lit.
    QAction *plain = nullptr;
    for (QAction *action : rig.menu()->actions()) {
        if (!qobject_cast<QWidgetAction *>(action) && !action->isSeparator() && action->isEnabled())
            plain = action;
    }
    ASSERT_NE(plain, nullptr);
    rig.menu()->setActiveAction(plain);
    EXPECT_EQ(highlighted(rig.menu()), 0);
    // The menu closed and opened again starts with none lit.
    enter(other);
    rig.menu()->close();
    ASSERT_TRUE(waitUntil([&] { return !rig.menu()->isVisible(); }));
    openMenu(rig);
    EXPECT_EQ(highlighted(rig.menu()), 0);
}
