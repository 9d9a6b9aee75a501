#pragma once
// Whether the window manager has put a shown window where the app has it: the window is shown
// on the screen, a decorated window has its frame, the X server has the window's own area where
// Qt has it, and that is where the window was last asked to be (Qt takes in the window manager's
// answers to earlier requests on the way). Where the window manager placed it elsewhere, the
// window is taken as placed once its place has stopped changing for a moment. A check of a
// window's place waits for this before it measures; without X (offscreen, Wayland) a shown
// window is taken as placed.

#include <QRect>
#include <QString>

class QWidget;

namespace vantrel::test {

// Starts noting the moves and resizes asked of top-level windows (call once, before the first
// window is shown).
void watchWindowRequests();
bool placedOnDesktop(QWidget *window);
// The same for the window's size only (a part shown by itself, whose place is not measured):
// shown, and at the size last asked of it.
bool sizedOnDesktop(QWidget *window);
// The window's frame on the screen: Qt's, or where Qt has not taken in the frame the window
// manager gave the window, the window's own area with that frame.
QRect frameOnDesktop(QWidget *window);
// What placedOnDesktop() looked at, for a message when it never came true.
QString describePlacement(QWidget *window);
// In the screen's own pixels, as the X server has them (under a fractional scale Qt's points are
// rounded on the way, and a window inside the free area in points may reach a pixel past it):
// the window's own area, and the free area the window manager announces (_NET_WORKAREA). Empty
// without X or where unknown.
QRect serverGeometry(QWidget *window);
QRect serverWorkArea();

} // namespace vantrel::test
