#pragma once
// The application's style: the desktop's own (or Qt's default) with what the app's dark
// windows need on top, installed once before the first widget.
//
// - Style sheets no longer cut their widgets off the palette of the window they sit in (Qt
//   otherwise gives a style-sheeted widget and its children the application palette: a light
//   desktop's black text on the app's near-black windows).
// - With that propagation on, Qt 6.4 gives a widget made or reparented under a parent with a
//   palette of its own the application's palette instead (only children present when the
//   parent's palette was set take it): a dark window's controls would show the desktop's
//   light palette. Polishing, before a widget is first shown, gives each such widget the
//   palette handed down to it (its own roles over its ancestors', up to the window), kept as
//   set: the app's windows that set a palette keep it for good. The same happens as soon as a
//   widget is made or moved under such a window (its parent change), so that a colour read from
//   the palette while a view is built, before it is first shown, is already the window's.
// - Menus taller than the screen scroll instead of spreading into columns (Fusion's choice),
//   which doubled the status menu's width and put its last commands off the screen.
// - Check boxes and radio buttons get an outline that reaches 3:1 against their fill and the
//   window: the common styles draw it from the window colour shaded (1.9:1 on a light
//   desktop), which vanishes on a near-black window.
// - The desktop's palette is made readable where it falls short (polish(QPalette &), which Qt
//   runs over the desktop's palette whenever it is read): placeholder and link text reach
//   4.5:1 on windows, fields and alternate rows, and a selection's fill lets its text reach
//   4.5:1 (Fusion's own blue under white text is 3.7:1). Each colour moves only as far as needed.
// - The widget with the keyboard gets a ring around it at 3:1 or more against what lies around
//   it (QFocusFrame, drawn by this style): many controls draw themselves or come from style
//   sheets with no focused look of their own. Fields show it always, other controls when the
//   keyboard brought the focus (not after a click). A scroll area of widgets is no Tab stop of
//   its own: the controls inside it are.
// - The wheel over a drop-down, spin box or slider inside a scrolling pane scrolls the pane
//   unless the control has the keyboard, and no longer gives it the keyboard.
// - Each window is fitted into its screen's free area as it shows and moves: the style hands
//   every event to WindowScreenFit.

#include <QColor>
#include <QProxyStyle>
#include <QRegion>

class QApplication;

namespace vantrel {

class AppControlsStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    void drawControl(
        ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
        QStyleHintReturn *returnData = nullptr) const override;
    using QProxyStyle::polish;
    void polish(QWidget *widget) override;
    void polish(QPalette &palette) override;

    // Sets the propagation attribute and wraps the current style.
    static void install();
    // A widget under a window or part with a palette of its own takes the palette handed down
    // to it now (what polishing does before it is first shown).
    static void adoptInheritedPalette(QWidget *widget);
    // The focus ring's colour under a palette: 3:1 or more on its window, fields and cards.
    static QColor focusRingColor(const QPalette &palette);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The wheel over a value control that has not the keyboard goes to the pane around it; true
    // when it went there (AppControlsStyle_Wheel.cpp).
    static bool wheelOverControl(QObject *watched, QEvent *event);
    static void keepWheelFocus(QWidget *widget);
    // The ring follows the keyboard focus (AppControlsStyle_FocusRing.cpp).
    static void followFocus(QObject *watched, QEvent *event);
    static void drawFocusRing(const QStyleOption *option, QPainter *painter, const QWidget *widget);
    static QRegion focusRingBand(const QRect &frame, int hMargin, int vMargin);
    // The palette the widget would have if Qt handed parents' palettes down: its own roles over
    // its parent's, up to its window.
    static QPalette inheritedPalette(const QWidget *widget);
};

} // namespace vantrel
