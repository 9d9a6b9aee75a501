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

// The window's frame and its visible buttons against the available area of its screen (or of
// `available` when given).
QList<FitFinding> outsideScreen(QWidget *window, QRect available = {});
// Labels, buttons, fields and combo boxes shorter than their text needs.
QList<FitFinding> clippedText(QWidget *window);
// A menu's items the user cannot reach: outside the available area and not reachable by
// scrolling the menu.
QList<FitFinding> unreachableItems(QMenu *menu, QRect available = {});

QString describe(const QList<FitFinding> &findings);

} // namespace vantrel::test
