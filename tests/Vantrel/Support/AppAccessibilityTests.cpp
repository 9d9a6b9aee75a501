// What a screen reader gets from the app's widgets (Support/Widgets/AppAccessibility): a scroll
// area asked for children past its end, the action each kind of button offers (a click, whatever
// the button reacts to), painted text, page tabs, and list rows that show only while their list shows.

#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/ElidedLabel.h"
#include "Vantrel/Support/Widgets/SettingsSidebarScroll.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QButtonGroup>
#include <QCheckBox>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

QAccessibleInterface *interfaceOf(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// As the app does before its first widget (an interface made before is kept for its widget).
class AppAccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override { AppAccessibility::install(); }
};

// A button that draws itself, as the app's rows and switches do.
class DrawnButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawText(rect(), text()); }
};

class DrawnTab : public DrawnButton, public PageTabButton
{
public:
    using DrawnButton::DrawnButton;
};

class DrawnLabel : public QWidget, public PaintedText
{
public:
    QString readableText() const override { return QStringLiteral("Listening"); }
};

} // namespace

TEST_F(AppAccessibilityTest, AScrollAreaAnswersNoChildPastTheChildrenItHasNow)
{
    // Each kind: Qt's own classes and the app's own subclass; the scroll bar comes and goes.
    const std::function<QAbstractScrollArea *(QWidget *)> kinds[] = {
        [](QWidget *parent) { return new QScrollArea(parent); },
        [](QWidget *parent) { return new QAbstractScrollArea(parent); },
        [](QWidget *parent) { return new SettingsSidebarScroll(parent); },
    };
    for (const auto &make : kinds) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QAbstractScrollArea *area = make(&window);
        layout->addWidget(area);
        SCOPED_TRACE(area->metaObject()->className());
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        window.resize(300, 300);
        window.show();
        QAccessibleInterface *iface = interfaceOf(area);
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), QAccessible::Client);
        ASSERT_EQ(iface->childCount(), 2);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ASSERT_EQ(iface->childCount(), 1);
        // A reader asks with the count it read a moment before, and past it.
        for (const int index : { 1, 2, 3, 7, -1 })
            EXPECT_EQ(iface->child(index), nullptr) << index;
        QAccessibleInterface *viewport = iface->child(0);
        ASSERT_TRUE(viewport);
        EXPECT_EQ(viewport->object(), area->viewport());
        EXPECT_EQ(iface->indexOfChild(viewport), 0);
        // Hidden with its window: no bar to read either.
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(iface->childCount(), 2);
        window.hide();
        EXPECT_EQ(iface->childCount(), 1);
        EXPECT_EQ(iface->child(1), nullptr);
    }
}

TEST_F(AppAccessibilityTest, EachButtonsActionIsAClickAsTheMouseGivesIt)
{
    struct Case
    {
        const char *what;
        std::function<QAbstractButton *(QWidget *)> make;
        QAccessible::Role role;
        QString firstAction;
        bool checkedAfter;
    };
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const Case cases[] = {
        { "a check box that acts on its click", [](QWidget *p) { return new QCheckBox(QStringLiteral("Allow"), p); },
            QAccessible::CheckBox, toggle, true },
        { "a segment of an exclusive group that acts on the group's click",
            [](QWidget *p) {
                auto *group = new QButtonGroup(p);
                auto *other = new QPushButton(QStringLiteral("SSH"), p);
                other->setCheckable(true);
                other->setChecked(true);
                group->addButton(other);
                auto *segment = new QPushButton(QStringLiteral("Direct"), p);
                segment->setCheckable(true);
                group->addButton(segment);
                return segment;
            },
            QAccessible::CheckBox, toggle, true },
        { "a checkable tool button",
            [](QWidget *p) {
                auto *button = new QToolButton(p);
                button->setText(QStringLiteral("Advanced"));
                button->setCheckable(true);
                return button;
            },
            QAccessible::CheckBox, toggle, true },
        { "a checkable button that draws itself",
            [](QWidget *p) {
                auto *button = new DrawnButton(p);
                button->setText(QStringLiteral("Row"));
                button->setCheckable(true);
                return button;
            },
            QAccessible::CheckBox, toggle, true },
        { "an auto-exclusive radio button", [](QWidget *p) { return new QRadioButton(QStringLiteral("Local"), p); },
            QAccessible::RadioButton, toggle, true },
        { "a push button", [](QWidget *p) { return new QPushButton(QStringLiteral("Save"), p); }, QAccessible::Button,
            press, false },
        { "a tool button",
            [](QWidget *p) {
                auto *button = new QToolButton(p);
                button->setText(QStringLiteral("Send"));
                return button;
            },
            QAccessible::Button, press, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        QAbstractButton *button = c.make(&window);
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        window.show();
        QAccessibleInterface *iface = interfaceOf(button);
        ASSERT_TRUE(iface && iface->actionInterface());
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), button->text());
        const QStringList actions = iface->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions.first(), c.firstAction);
        iface->actionInterface()->doAction(c.firstAction);
        EXPECT_TRUE(waitUntil([&clicks] { return clicks.size() == 1; })) << "clicked " << clicks.size() << " times";
        EXPECT_EQ(button->isChecked(), c.checkedAfter);
        EXPECT_EQ(bool(iface->state().checked), c.checkedAfter);
    }
}

TEST_F(AppAccessibilityTest, MenuButtonsOfferTheirMenusAndAPressedLookIsRead)
{
    QWidget window;
    auto *menuButton = new QPushButton(QStringLiteral("Model"), &window);
    menuButton->setMenu(new QMenu(menuButton));
    auto *instant = new QToolButton(&window);
    instant->setMenu(new QMenu(instant));
    instant->setPopupMode(QToolButton::InstantPopup);
    auto *split = new QToolButton(&window);
    split->setMenu(new QMenu(split));
    split->setPopupMode(QToolButton::MenuButtonPopup);
    window.show();
    const QString showMenu = QAccessibleActionInterface::showMenuAction();
    QAccessibleInterface *push = interfaceOf(menuButton);
    EXPECT_EQ(push->role(), QAccessible::ButtonMenu);
    EXPECT_TRUE(push->state().hasPopup);
    EXPECT_EQ(push->actionInterface()->actionNames().first(), showMenu);
    QAccessibleInterface *instantIface = interfaceOf(instant);
    EXPECT_EQ(instantIface->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(instantIface->actionInterface()->actionNames().first(), showMenu);
    EXPECT_FALSE(instantIface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QAccessibleInterface *splitIface = interfaceOf(split);
    EXPECT_EQ(splitIface->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(splitIface->actionInterface()->actionNames().mid(0, 2),
        (QStringList { showMenu, QAccessibleActionInterface::pressAction() }));
    ASSERT_EQ(splitIface->childCount(), 1);
    EXPECT_EQ(splitIface->child(0)->object(), split->menu());
    EXPECT_EQ(splitIface->child(1), nullptr);
    menuButton->setDown(true);
    EXPECT_TRUE(push->state().pressed);
}

TEST_F(AppAccessibilityTest, APageTabReadsSelectedWhileItsPageShowsAndItsActionClicksIt)
{
    QWidget window;
    auto *tab = new DrawnTab(&window);
    tab->setText(QStringLiteral("General"));
    QSignalSpy clicks(tab, &QAbstractButton::clicked);
    // Its owner shows the page clicked for.
    QObject::connect(tab, &QAbstractButton::clicked, tab, [tab] { tab->setCurrentPage(true); });
    window.show();
    QAccessibleInterface *iface = interfaceOf(tab);
    EXPECT_EQ(iface->role(), QAccessible::PageTab);
    EXPECT_TRUE(iface->state().selectable);
    EXPECT_FALSE(iface->state().selected);
    EXPECT_FALSE(iface->state().checkable);
    const QStringList actions = iface->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.first(), QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(actions.contains(QAccessibleActionInterface::toggleAction()));
    iface->actionInterface()->doAction(actions.first());
    EXPECT_TRUE(waitUntil([&clicks] { return clicks.size() == 1; }));
    EXPECT_TRUE(iface->state().selected);
}

TEST_F(AppAccessibilityTest, AWidgetThatDrawsItsTextIsReadAsThatText)
{
    DrawnLabel label;
    label.show();
    QAccessibleInterface *iface = interfaceOf(&label);
    EXPECT_EQ(iface->role(), QAccessible::StaticText);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Listening"));
    EXPECT_TRUE(iface->state().readOnly);
    label.setAccessibleName(QStringLiteral("Talk mode: listening"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Talk mode: listening"));
}

TEST_F(AppAccessibilityTest, AListsRowsShowOnlyWhileTheListShows)
{
    // Each kind of list the app has, on a page of a stack: shown, then behind another page.
    const std::function<QListView *(QWidget *)> kinds[] = {
        [](QWidget *parent) {
            auto *list = new QListView(parent);
            list->setModel(new QStringListModel({ QStringLiteral("Morning brief"), QStringLiteral("Backups") }, list));
            return list;
        },
        [](QWidget *parent) {
            auto *list = new QListWidget(parent);
            list->addItems({ QStringLiteral("Morning brief"), QStringLiteral("Backups") });
            return list;
        },
    };
    for (const auto &make : kinds) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *stack = new QStackedWidget(&window);
        layout->addWidget(stack);
        QListView *list = make(stack);
        SCOPED_TRACE(list->metaObject()->className());
        auto *other = new QWidget(stack);
        stack->addWidget(list);
        stack->addWidget(other);
        window.resize(300, 300);
        window.show();
        QAccessibleInterface *iface = interfaceOf(list);
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), QAccessible::List);
        ASSERT_EQ(iface->childCount(), 2);
        QAccessibleInterface *row = iface->child(1);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Backups"));
        EXPECT_EQ(row->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(row), 1);
        EXPECT_EQ(iface->child(1), row) << "a row keeps its interface";
        EXPECT_FALSE(row->state().invisible);
        EXPECT_FALSE(row->state().offscreen);
        const QRect box = row->rect();
        EXPECT_TRUE(box.isValid());
        EXPECT_EQ(iface->childAt(box.center().x(), box.center().y()), row);
        // A selectable row is selected by its action.
        ASSERT_TRUE(row->actionInterface());
        row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(row->state().selected);
        EXPECT_EQ(list->currentIndex().row(), 1);

        stack->setCurrentWidget(other);
        ASSERT_FALSE(list->isVisible());
        EXPECT_TRUE(iface->state().invisible);
        for (int i = 0; i < iface->childCount(); ++i)
            EXPECT_TRUE(iface->child(i)->state().invisible) << "row " << i << " reads as shown behind another page";
        EXPECT_EQ(iface->childAt(box.center().x(), box.center().y()), nullptr);
        stack->setCurrentWidget(list);
        EXPECT_FALSE(iface->child(0)->state().invisible);

        // Rows that go take their interfaces with them.
        list->model()->removeRows(0, 2);
        EXPECT_EQ(iface->childCount(), 0);
        EXPECT_FALSE(row->isValid());
    }
}

TEST_F(AppAccessibilityTest, ACutLineIsReadWhole)
{
    QWidget window;
    const QString whole = QStringLiteral("Gateway reachable at gateway.example.net, last seen a minute ago");
    auto *label = new ElidedLabel(whole, Qt::ElideRight, &window);
    label->setMinimumWidth(10);
    label->resize(60, label->sizeHint().height());
    window.show();
    label->resize(60, label->height());
    ASSERT_NE(label->text(), whole);
    QAccessibleInterface *iface = interfaceOf(label);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->text(QAccessible::Name), whole);
}
