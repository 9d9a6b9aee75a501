#pragma once
// Whether a shown window fits the desktop it is on: the window and each of its buttons inside
// the available area of its screen (a button below the screen's edge cannot be clicked), and
// each text inside the height its font needs (a fixed height made for one font size cuts a
// larger one). Read from the widgets' geometry once the window is shown and laid out.

#include <QList>
#include <QRect>
#include <QString>

class QMenu;
class QWidget;

namespace vantrel::test {

struct FitFinding
{
    QString what;
    QString problem;
};

// Whether a top-level widget is one of the app's windows (it has a title, or it is a dialog, a
// tool window, a popup or an overlay) rather than a part of one shown by itself: a pane, a page
// or a view that the app hosts inside a window, whose fit is that window's.
bool isAppWindow(const QWidget *widget);
// The window's frame and its visible buttons against the available area of its screen (or of
// `available` when given).
QList<FitFinding> outsideScreen(QWidget *window, QRect available = {});
// Labels, buttons, fields and combo boxes shorter than their text needs, and labels and buttons
// narrower than their text (a line that does not wrap, a wrapped label's longest word).
QList<FitFinding> clippedText(QWidget *window);
// A menu's items the user cannot reach: outside the available area and not reachable by
// scrolling the menu.
QList<FitFinding> unreachableItems(QMenu *menu, QRect available = {});

QString describe(const QList<FitFinding> &findings);

} // namespace vantrel::test
