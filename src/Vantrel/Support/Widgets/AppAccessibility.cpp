#include "Vantrel/Support/Widgets/AppAccessibility.h"

#include "Vantrel/Support/Widgets/FocusInView.h"
#include "Vantrel/Support/Widgets/ItemListAccessible.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCheckBox>
#include <QKeySequence>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace vantrel {

namespace {

// A button's text as read: its mnemonic marks dropped ("&&" is a literal "&").
QString withoutMnemonic(const QString &text)
{
    QString read;
    read.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        read.append(text.at(i));
    }
    return read;
}

// The scroll area's children as Qt lists them: the viewport, each scroll bar's container while
// its bar shows, and the corner widget while it shows; an index is looked up in the list of
// the moment and answered "none" when out of range.
class ScrollAreaAccessible : public QAccessibleWidget
{
public:
    explicit ScrollAreaAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Client)
    {
    }

    bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList list = children();
        if (index < 0 || index >= list.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(list.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(children().indexOf(static_cast<QWidget *>(child->object())));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!area()->isVisible())
            return nullptr;
        for (QWidget *child : children()) {
            if (QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(child);
        }
        return nullptr;
    }

private:
    QAbstractScrollArea *area() const { return static_cast<QAbstractScrollArea *>(object()); }
    QWidgetList children() const
    {
        QWidgetList list;
        if (QWidget *viewport = area()->viewport())
            list.append(viewport);
        for (QScrollBar *bar : { area()->horizontalScrollBar(), area()->verticalScrollBar() }) {
            if (bar && bar->isVisible() && bar->parentWidget())
                list.append(bar->parentWidget());
        }
        if (QWidget *corner = area()->cornerWidget(); corner && corner->isVisible())
            list.append(corner);
        return list;
    }
};

// A button whose action is a click. Roles, states and names as Qt gives a button's.
class ButtonAccessible : public QAccessibleWidget
{
public:
    explicit ButtonAccessible(QWidget *widget)
        : QAccessibleWidget(widget)
    {
        if (button()->isCheckable())
            addControllingSignal(QStringLiteral("toggled(bool)"));
        else
            addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text t) const override
    {
        QString text;
        if (t == QAccessible::Name) {
            text = widget()->accessibleName();
            if (text.isEmpty())
                text = withoutMnemonic(button()->text());
        } else if (t == QAccessible::Accelerator) {
            auto *push = qobject_cast<QPushButton *>(button());
            if (push && push->isDefault())
                text = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
            if (text.isEmpty())
                text = QKeySequence::mnemonic(button()->text()).toString(QKeySequence::NativeText);
        }
        return text.isEmpty() ? QAccessibleWidget::text(t) : text;
    }

    QAccessible::Role role() const override
    {
        if (pageTab())
            return QAccessible::PageTab;
        if (auto *push = qobject_cast<QPushButton *>(button()); push && push->menu())
            return QAccessible::ButtonMenu;
        if (button()->isCheckable())
            return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        QAbstractButton *b = button();
        if (const PageTabButton *tab = pageTab()) {
            state.selectable = true;
            state.selected = tab->isCurrentPage();
        } else {
            state.checkable = b->isCheckable();
            state.checked = b->isChecked();
            if (auto *box = qobject_cast<QCheckBox *>(b); box && box->checkState() == Qt::PartiallyChecked)
                state.checkStateMixed = true;
        }
        state.pressed = b->isDown();
        if (auto *push = qobject_cast<QPushButton *>(b)) {
            state.defaultButton = push->isDefault();
            state.hasPopup = push->menu() != nullptr;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << (role() == QAccessible::ButtonMenu ? showMenuAction() : clickAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!widget()->isEnabled())
            return;
        if (action == pressAction() || action == toggleAction() || action == showMenuAction()) {
            auto *push = qobject_cast<QPushButton *>(button());
            if (push && push->menu())
                push->showMenu();
            else
                click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if ((action == pressAction() || action == toggleAction()) && !button()->shortcut().isEmpty())
            return { button()->shortcut().toString(QKeySequence::NativeText) };
        return {};
    }

protected:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(object()); }
    const PageTabButton *pageTab() const { return dynamic_cast<const PageTabButton *>(object()); }
    // The name of the click: "Toggle" where it flips a checked state, "Press" elsewhere.
    QString clickAction() const { return !pageTab() && button()->isCheckable() ? toggleAction() : pressAction(); }
    // A click as the keyboard gives one: pressed for a moment, then clicked (and toggled when
    // checkable, within its group's rules).
    virtual void click() { button()->animateClick(); }
};

// A tool button: its menu, when it has one, as Qt gives it; its action a click.
class ToolButtonAccessible : public ButtonAccessible
{
public:
    using ButtonAccessible::ButtonAccessible;

    QAccessible::State state() const override
    {
        QAccessible::State state = ButtonAccessible::state();
        state.hotTracked = tool()->autoRaise();
        state.hasPopup = menu() != nullptr;
        return state;
    }

    QAccessible::Role role() const override
    {
        if (!menu())
            return ButtonAccessible::role();
        return tool()->popupMode() == QToolButton::DelayedPopup ? QAccessible::ButtonDropDown : QAccessible::ButtonMenu;
    }

    int childCount() const override { return splitButton() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && splitButton() ? QAccessible::queryAccessibleInterface(menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && splitButton() && child->object() == menu() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (!widget()->isEnabled())
            return names;
        if (menu())
            names << showMenuAction();
        if (!menu() || tool()->popupMode() != QToolButton::InstantPopup)
            names << clickAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!widget()->isEnabled())
            return;
        if (action == showMenuAction()) {
            // The menu opens as a click on the button opens it.
            tool()->showMenu();
            return;
        }
        if (action == pressAction() || action == toggleAction()) {
            click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

protected:
    void click() override { button()->click(); }

private:
    QToolButton *tool() const { return static_cast<QToolButton *>(object()); }
    QMenu *menu() const
    {
        if (QMenu *own = tool()->menu())
            return own;
        QAction *action = tool()->defaultAction();
        return action ? action->menu() : nullptr;
    }
    bool splitButton() const { return menu() && tool()->popupMode() == QToolButton::MenuButtonPopup; }
};

// A widget that draws itself: read as static text, or as a button with its actions when it acts
// on clicks.
class DrawnWidgetAccessible : public QAccessibleWidget
{
public:
    explicit DrawnWidgetAccessible(QWidget *widget)
        : QAccessibleWidget(
            widget, dynamic_cast<DrawnControl *>(widget) ? QAccessible::Button : QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto *painted = dynamic_cast<const PaintedText *>(object()))
                return painted->readableText();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = !control();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (const DrawnControl *drawn = control(); drawn && widget()->isEnabled()) {
            for (const DrawnControl::Action &action : drawn->readerActions())
                names << action.name;
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (const DrawnControl *drawn = control(); drawn && widget()->isEnabled()) {
            for (const DrawnControl::Action &action : drawn->readerActions()) {
                if (action.name == name && action.perform) {
                    action.perform();
                    return;
                }
            }
        }
        QAccessibleWidget::doAction(name);
    }

private:
    const DrawnControl *control() const { return dynamic_cast<const DrawnControl *>(object()); }
};

QAccessibleInterface *appInterface(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // Asked first with the object's own class: a drawn widget is known whatever its base.
    if (dynamic_cast<PaintedText *>(widget) || dynamic_cast<DrawnControl *>(widget))
        return new DrawnWidgetAccessible(widget);
    // The class names Qt's own factory gives its button and scroll area interfaces to.
    if (className == QLatin1String("QToolButton"))
        return new ToolButtonAccessible(widget);
    if (className == QLatin1String("QAbstractButton") || className == QLatin1String("QPushButton")
        || className == QLatin1String("QCheckBox") || className == QLatin1String("QRadioButton"))
        return new ButtonAccessible(widget);
    if (className == QLatin1String("QAbstractScrollArea") || className == QLatin1String("QScrollArea"))
        return new ScrollAreaAccessible(widget);
    if (className == QLatin1String("QListView"))
        return makeItemListAccessible(static_cast<QListView *>(widget));
    return nullptr;
}

} // namespace

void AppAccessibility::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&appInterface);
    // What a keyboard user moves to is shown as well as read.
    FocusInView::install();
}

void PageTabButton::setCurrentPage(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    auto *widget = dynamic_cast<QWidget *>(this);
    if (!widget)
        return;
    widget->update();
    if (QAccessible::isActive()) {
        // A reader hears it as the tab's "selected" state changing.
        QAccessibleEvent event(widget, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace vantrel
