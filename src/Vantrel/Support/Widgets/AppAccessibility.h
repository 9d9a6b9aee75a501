#pragma once
// What a screen reader gets from the app's widgets, where Qt 6.4's own accessibility falls short.
// install() puts the app's interfaces before Qt's for:
//
// - Scroll areas: a reader asks a node's children by index up to the count it read a moment
//   before, and a scroll bar may have gone meanwhile (a pane that grows or shrinks as it is
//   built). Qt's interface then reads past the end of its list of children and crashes the app
//   (QAbstractScrollArea and QScrollArea, and every class that takes their interface). Ours
//   answers "no child" for an index out of range.
// - Buttons (QAbstractButton, QPushButton, QCheckBox, QRadioButton, QToolButton): the action a
//   reader performs is a click, as the mouse gives it. Qt's "Toggle" only flips the checked
//   state, without `clicked`: a check box, a segment of a picker or a sidebar row that reacts to
//   a click did nothing for a reader, and a row was left drawn as checked beside the current
//   one. Roles, states, names and the menu of a menu button stay as Qt gives them (but a split
//   tool button's own part can be pressed, which Qt offered as a second "ShowMenu").
// - Widgets that paint their own text (PaintedText): a reader reads the text they draw.
// - Widgets that draw themselves and act on clicks without being buttons (DrawnControl): a reader
//   performs what each click does as an action by name.
// - List views (ItemListAccessible.h): a row reads as shown only while its list shows.
// - Buttons that show one page among several (PageTabButton): a reader hears a page tab,
//   selected while its page is the one shown (not a check box), and its action clicks it.
//
// It also keeps the control Tab moves to in view (FocusInView.h).
//
// Main thread only; install() once the application exists, before the first widget is made
// (an interface Qt made for a widget before is kept for that widget's life). Installing twice
// does nothing more.

#include <QList>
#include <QString>

#include <functional>

namespace vantrel {

// A widget that draws its text itself: a reader gets readableText() as the widget's name
// (unless an accessible name is set) in the role of static text.
class PaintedText
{
public:
    virtual ~PaintedText() = default;
    virtual QString readableText() const = 0;
};

// A widget that draws itself and acts on clicks (a double click, a small close mark) without
// being a button: a reader hears a button and performs each as an action, the first being what
// a plain click does.
class DrawnControl
{
public:
    struct Action
    {
        QString name;
        std::function<void()> perform;
    };
    virtual ~DrawnControl() = default;
    virtual QList<Action> readerActions() const = 0;
};

// A button that shows one page, pane or section among several (a sidebar row, a tab), drawn as
// selected while isCurrentPage(). Its owner marks the page shown; a click asks for it.
class PageTabButton
{
public:
    virtual ~PageTabButton() = default;
    bool isCurrentPage() const { return m_current; }
    // The button is drawn again, and a reader told when this changes what it reads.
    void setCurrentPage(bool current);

private:
    bool m_current = false;
};

namespace AppAccessibility {

void install();

} // namespace AppAccessibility

} // namespace vantrel
